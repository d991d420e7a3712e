#include "ScoreFileServices.h"

#include "AppCommandHooks.h"
#include "AppServices.h"
#include "IO/DocumentProperties.h"
#include "IO/InstrumentNames.h"
#include "IO/InstrumentTemplates.h"
#include "MIDI/MidiEventLinks.h"
#include "PreferencesCatalogue.h"

namespace bv {

namespace {

CString MidiProgramName(int nKind, int nProgram)
{
    return instnames::GetInstrumentName(nProgram, nKind);
}

} // namespace

void InstallScoreFileServices()
{
    SetInstrumentNamesLoader(&instnames::LoadUserInstrumentNames);
    SetInstrumentTemplateNamesHook(&BuiltInTemplateNames);
    SetDocumentPropertiesHook(&RegisterDocumentProperties);
    SetMidiProgramNameFunction(&MidiProgramName);

    AppCommandHooks hooks = GetAppCommandHooks();
    hooks.instrumentTemplateNames = [](std::vector<CString>& names) {
        const std::vector<CString> builtIn = BuiltInTemplateNames();
        names.insert(names.end(), builtIn.begin(), builtIn.end());
    };
    SetAppCommandHooks(std::move(hooks));
}

} // namespace bv
