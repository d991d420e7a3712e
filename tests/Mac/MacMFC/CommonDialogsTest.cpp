// Colour and font dialogs through their answering hook, the current common
// dialog mark, and the print dialog shell.
#include "CommonDialogs.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontDialog>

#include <cstring>

namespace {

using namespace bv;

// Runs the colour, font and print dialogs without a user. DoModal passes the dialog to the answer
// hook, which may change the selection and returns a QDialog result; Accepted comes back as 1 and
// Rejected as 2. The chosen colour or font reaches the caller's data only on 1. The print dialog
// returns 0 without asking the hook.
class CommonDialogsTest : public ::testing::Test
{
protected:
    // The hooks capture locals of the tests by reference, so none may stay installed once a test
    // is over.
    void TearDown() override { SetCommonDialogAnswerHook({}); }

    bvtest::ScopedGuiApp m_app;
};

TEST_F(CommonDialogsTest, ColorDialogAcceptReturnsChosenColour)
{
    CColorDialog dlg(RGB(10, 20, 30));
    // The initial colour can be read before the dialog has ever run.
    EXPECT_EQ(dlg.GetColor(), RGB(10, 20, 30));
    int nCalls = 0;
    SetCommonDialogAnswerHook([&](QDialog& d) {
        ++nCalls;
        // The hook receives the CColorDialog object itself, which also makes the cast on the next
        // line valid.
        EXPECT_EQ(&d, static_cast<QDialog*>(&dlg));
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(200, 100, 50));
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(dlg.GetColor(), RGB(200, 100, 50));
}

// A colour picked and then cancelled does not stick.
TEST_F(CommonDialogsTest, ColorDialogCancelKeepsInitialColour)
{
    CColorDialog dlg(RGB(1, 2, 3));
    SetCommonDialogAnswerHook([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(250, 250, 250));
        return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_EQ(dlg.DoModal(), 2);
    // The hook did change Qt's current colour to 250, 250, 250, but GetColor reports the accepted
    // colour and not the current one.
    EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));
}

TEST_F(CommonDialogsTest, FontDialogWritesCallersDescriptionOnlyWhenAccepted)
{
    LOGFONT lf;
    // Clears the whole record, including the unused tail of the face name, because the tests below
    // compare it byte by byte.
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = -16;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "Sans");
    LOGFONT before = lf;

    {
        CFontDialog dlg(&lf, 0x1);
        EXPECT_EQ(dlg.m_cf.lStructSize, 104u);
        // The constructor keeps the caller's 0x1 and adds the two CF_ flags, the second because a
        // description was passed in.
        EXPECT_EQ(dlg.m_cf.Flags, 0x1u | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT);
        EXPECT_EQ(dlg.m_cf.lpLogFont, &lf);
        EXPECT_EQ(std::memcmp(&dlg.m_lf, &lf, sizeof(lf)), 0);
        SetCommonDialogAnswerHook([](QDialog& d) {
            QFont font = static_cast<QFontDialog&>(d).currentFont();
            font.setPointSize(30);
            static_cast<QFontDialog&>(d).setCurrentFont(font);
            return static_cast<int>(QDialog::Rejected);
        });
        EXPECT_EQ(dlg.DoModal(), 2);
        EXPECT_EQ(std::memcmp(&before, &lf, sizeof(lf)), 0);
    }
    {
        CFontDialog dlg(&lf, 0x1);
        // The styles a family offers depend on the machine; the size does not.
        int nChosenPixels = 0;
        SetCommonDialogAnswerHook([&](QDialog& d) {
            QFont font = static_cast<QFontDialog&>(d).currentFont();
            font.setPointSize(30);
            static_cast<QFontDialog&>(d).setCurrentFont(font);
            // Converts points to pixels at the dialog's own resolution and cuts off the fraction.
            // At 96 dpi, 96 * 30 / 72 gives 40, so lfHeight is expected to be -40; negative
            // heights mean character height in pixels.
            nChosenPixels = static_cast<int>(d.logicalDpiY() * 30 / 72.0);
            return static_cast<int>(QDialog::Accepted);
        });
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(lf.lfHeight, -nChosenPixels);
        EXPECT_NE(std::memcmp(&before, &lf, sizeof(lf)), 0);
    }
}

TEST_F(CommonDialogsTest, FontDialogWithoutDescriptionFillsItsOwnRecord)
{
    CFontDialog dlg;
    // With no caller's record the pointer leads to the dialog's own m_lf, and the flag for an
    // initial font stays off.
    EXPECT_EQ(dlg.m_cf.lpLogFont, &dlg.m_lf);
    EXPECT_EQ(dlg.m_cf.Flags & CF_INITTOLOGFONTSTRUCT, 0u);
    SetCommonDialogAnswerHook([](QDialog& d) {
        QFont font = static_cast<QFontDialog&>(d).currentFont();
        font.setUnderline(true);
        static_cast<QFontDialog&>(d).setCurrentFont(font);
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.m_lf.lfUnderline, 1);
}

// While the font dialog runs it is the current common dialog; closing it
// from outside ends the run and clears the mark.
TEST_F(CommonDialogsTest, CloseCurrentCommonDialogClosesTheRunningFontDialog)
{
    // With no dialog marked the call still reports success.
    EXPECT_TRUE(CloseCurrentCommonDialog()); // nothing marked
    CFontDialog dlg;
    bool bVisibleBefore = false;
    bool bVisibleAfter = true;
    SetCommonDialogAnswerHook([&](QDialog& d) {
        // The dialog is shown here so that closing it has a visible effect to check.
        d.show();
        bVisibleBefore = d.isVisible();
        EXPECT_TRUE(CloseCurrentCommonDialog());
        bVisibleAfter = d.isVisible();
        // Passes on the result that the close left behind; DoModal turns it into 2, so closing
        // from outside counts as a cancel.
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_TRUE(bVisibleBefore);
    EXPECT_FALSE(bVisibleAfter);
    // The mark is gone: a second close touches nothing.
    dlg.show();
    EXPECT_TRUE(CloseCurrentCommonDialog());
    // The dialog was shown again outside DoModal, so it carries no mark and the close must leave
    // it open.
    EXPECT_TRUE(dlg.isVisible());
    dlg.hide();
}

TEST_F(CommonDialogsTest, PrintDialogNeverOpens)
{
    // Fails the test if DoModal ever hands a print dialog to the hook.
    SetCommonDialogAnswerHook([](QDialog&) {
        ADD_FAILURE() << "no print dialog may run";
        return 0;
    });
    struct Case
    {
        BOOL bSetupOnly;
        UINT nKey;
        DWORD nFlags;
    };
    const Case cases[] = {
        {TRUE, CPrintDialog::kPrintSetupKey, 0x3000u | PD_PRINTSETUP},
        {FALSE, CPrintDialog::kPrintKey, 0x3000u | PD_RETURNDC},
    };
    for (const Case& c : cases) {
        // Of the flags passed in, 0x4 survives but PD_RETURNIC does not: the setup form ends with
        // PD_PRINTSETUP and the print form with PD_RETURNDC.
        CPrintDialog dlg(c.bSetupOnly, PD_RETURNIC | 0x4);
        EXPECT_EQ(dlg.GetFactoryKey(), c.nKey);
        EXPECT_EQ(dlg.m_pd, &dlg.m_pdActual);
        EXPECT_EQ(dlg.m_pd->lStructSize, 120u);
        EXPECT_EQ(dlg.m_pd->Flags, c.nFlags | 0x4);
        EXPECT_EQ(dlg.DoModal(), 0);
        EXPECT_EQ(dlg.GetDialogWidget(), nullptr);

        // Returns a separate object that the caller must delete. It shares the m_pd record stored
        // inside dlg, so it must not be used after dlg is gone.
        CPrintDialog* pSetup = dlg.AttachOnSetup();
        EXPECT_EQ(pSetup->m_pd, dlg.m_pd);
        EXPECT_EQ(pSetup->GetFactoryKey(), CPrintDialog::kPrintSetupKey);
        delete pSetup;
    }
}

} // namespace
