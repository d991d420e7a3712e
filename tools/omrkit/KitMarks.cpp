// Kit page of articulation marks beside notes, drawn as plain ink: per note
// its head (on the middle line) and stem (up), then its marks.
#include "Kit.h"

namespace omrkit {

void AddMarksPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "marks";
    p.width = 1275;
    p.height = 700;
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1175;
    s.barlines = {{1170, BarKind::Single}};
    // A note at x: head 29 x 21 centred on the middle line, stem up to 16
    // above the top line.
    auto note = [&](double x) {
        s.ink.push_back(InkSpec{0, x, 33.5, 29, 21, true});
        s.ink.push_back(InkSpec{0, x + 25.5, -16, 3.5, 56, false});
    };
    // Note 0: a staccato dot above; note 1: one below; note 2: a tenuto
    // above; note 3: a down-bow bracket above; note 4: no mark.
    note(250);
    s.ink.push_back(InkSpec{0, 258, -30, 7, 7, true});
    note(420);
    s.ink.push_back(InkSpec{0, 428, 57, 7, 7, true});
    note(590);
    s.ink.push_back(InkSpec{0, 592, -28, 24, 3.5, false});
    note(760);
    s.ink.push_back(InkSpec{0, 758, -64, 32, 5, false});
    s.ink.push_back(InkSpec{0, 758, -64, 4, 24, false});
    s.ink.push_back(InkSpec{0, 786, -64, 4, 24, false});
    note(930);
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
