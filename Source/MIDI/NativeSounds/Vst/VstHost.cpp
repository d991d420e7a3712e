/*
 * Runs a VST 2 plug-in from library load to shutdown. Start reads the plug-in list, loads the
 * first entry, calls its entry point and sets up the effect before initialising the render engine;
 * when one of these steps reports failure, Stop takes down what was built. Requests from the
 * plug-in arrive at a plain function, which finds the host through a global pointer and the
 * calling effect through a registry keyed by the plug-in's record. Answering is serialised by a
 * recursive lock, since an answer can call the plug-in, which may ask again.
 */
#include "MIDI/NativeSounds/Vst/VstHost.h"

#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "MIDI/NativeSounds/Vst/VstEditorWnd.h"
#include "MIDI/NativeSounds/VstPluginsModel.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace bv {

// A macro rather than a function, so that the file and line logged are those of the call.
#define VST_LOG(severity, text) NativeSoundsLog(severity, __FILE__, __LINE__, text)

namespace vsthost {

// Set and cleared on the GUI thread, read by callbacks on any thread.
std::atomic<CVstHost*> g_pHost{nullptr};

// Record → effect, for telling which plug-in calls the host.
std::mutex& RegistryMutex()
{
    // A function-local static is built on first use, so the lock does not depend on the
    // initialisation order of other globals.
    static std::mutex m;
    return m;
}

std::unique_ptr<std::map<vst::AEffect*, CVstEffect*>>& Registry()
{
    // To be touched only with RegistryMutex held. The map exists while at least one record is
    // registered; the last Unregister frees it.
    static std::unique_ptr<std::map<vst::AEffect*, CVstEffect*>> s_pRegistry;
    return s_pRegistry;
}

// Registering a record again replaces the effect it maps to.
void Register(vst::AEffect* pRecord, CVstEffect* pEffect)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (!Registry())
        Registry() = std::make_unique<std::map<vst::AEffect*, CVstEffect*>>();
    (*Registry())[pRecord] = pEffect;
}

// An unknown record is simply ignored, so a second call for the same record does no harm.
void Unregister(vst::AEffect* pRecord)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (!Registry())
        return;
    Registry()->erase(pRecord);
    if (Registry()->empty())
        Registry().reset();
}

// Null means the record is not registered, which is also the case while a plug-in's entry point is
// still running.
CVstEffect* Lookup(vst::AEffect* pRecord)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (!Registry())
        return nullptr;
    auto it = Registry()->find(pRecord);
    return it == Registry()->end() ? nullptr : it->second;
}

// Copies a text with its terminator into a plug-in's buffer of nSize bytes.
void CopyBounded(void* pPtr, const std::string& strText, std::size_t nSize)
{
    if (!pPtr || nSize == 0)
        return;
    // One byte is kept for the terminator: a buffer of 64 bytes takes at most 63 characters of
    // text.
    const std::size_t n = std::min(strText.size(), nSize - 1);
    std::memcpy(pPtr, strText.data(), n);
    static_cast<char*>(pPtr)[n] = '\0';
}

std::string ProductName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? std::string("Brevisto") : name.toStdString();
}

// "4.1.2" → 4102.
std::intptr_t VendorVersion()
{
    // Missing or non-numeric parts count as 0, so "4.1" gives 4100; parts after the third are
    // ignored.
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    std::intptr_t n = 0;
    const int weights[] = {1000, 100, 1};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        n += parts[i].toInt() * weights[i];
    return n;
}

std::string Ordinal(int k)
{
    const char* suffix = k == 1 ? "st" : k == 2 ? "nd" : k == 3 ? "rd" : "th";
    return std::to_string(k) + suffix;
}

// One capability text a plug-in may ask about, with the host's answer. Texts not in the table are
// answered with no.
struct CanDoEntry
{
    const char* text;
    bool answer;
};

constexpr CanDoEntry kCanDo[] = {
    {"sendVstEvents", true},      {"sendVstMidiEvent", true},      {"sendVstTimeInfo", true},
    {"receiveVstEvents", false},  {"receiveVstMidiEvent", false},  {"receiveVstTimeInfo", false},
    {"reportConnectionChanges", false}, {"acceptIOChanges", false}, {"sizeWindow", true},
    {"asyncProcessing", false},   {"offline", false},              {"supplyIdle", false},
    {"supportShell", false},      {"openFileSelector", true},      {"editFile", false},
    {"closeFileSelector", true},  {"startStopProcess", false},     {"shellCategory", false},
    {"sendVstMidiEventFlagIsRealtime", false},
};

// Answers of the host opcodes 0-49 that only give a value (-1: handled
// elsewhere).
constexpr std::intptr_t kPlainAnswers[50] = {
    -1, 2400, 0, 1, 1, 1, 1, -1, 1, 1,  // 0-9
    0,  0,    0, 0, 1, -1, 44100, 4410, 0, 0, // 10-19
    0,  0,    0, 0, 0, 1, 1, 1, 0, 0,   // 20-29
    1,  0,    -1, -1, -1, 0, 1, -1, 1, 0, // 30-39
    1,  0,    1, 1, 1, 0, 0, 1, 1, 0,   // 40-49
};

} // namespace vsthost

// ---------------------------------------------------------------------------

CVstEffectEditor::~CVstEffectEditor()
{
    // The window is set only between OpenEditor and CloseEditor, so effEditClose is not sent for
    // an editor that is already closed. The window is not owned here; it is told to drop its
    // pointer to this link before the link goes.
    if (!window)
        return;
    if (effect)
        effect->SendEditClose();
    window->ForgetLink();
}

CVstEffect::~CVstEffect()
{
    // Only the host side is released here. The plug-in gets effClose from Close, which has to be
    // called earlier.
    Detach();
}

std::intptr_t CVstEffect::Dispatch(std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue, void* pPtr,
                                   float fOpt)
{
    // There is no null check here: each caller tests the record first.
    return record->dispatcher(record, nOpcode, nIndex, nValue, pPtr, fOpt);
}

bool CVstEffect::Attach(vst::AEffect* pRecord)
{
    // A record with the wrong magic is refused before anything is registered, so there is nothing
    // to undo.
    if (!pRecord || pRecord->magic != vst::kEffectMagic)
        return false;
    // Registration comes before the tables, so the Detach in the handler below undoes both.
    vsthost::Register(pRecord, this);
    record = pRecord;
    try {
        // A negative channel count from the plug-in is taken as 0, as a cast to unsigned would
        // make it huge.
        inputCount = UINT(std::max(record->numInputs, 0));
        inputTable.assign(inputCount, nullptr);
        const int nOutputs = std::max(record->numOutputs, 0);
        if (nOutputs > 0) {
            for (int i = 0; i < nOutputs; ++i)
                outputBuffers.push_back(std::make_unique<float[]>(kOutputSamples));
            // The table has at least two entries, and spare ones point to the first buffer. With
            // one output both entries are that buffer, so a stereo reader gets the mono signal
            // twice; with no outputs the table stays empty and GetOutputTable gives null.
            outputTable.assign(size_t(std::max(nOutputs, 2)), outputBuffers.front().get());
            for (int i = 0; i < nOutputs; ++i)
                outputTable[size_t(i)] = outputBuffers[size_t(i)].get();
        }
        if (record->flags & vst::effFlagsHasEditor)
            editor = std::make_unique<CVstEffectEditor>(this);
    } catch (const std::bad_alloc&) {
        Detach();
        return false;
    }
    return true;
}

void CVstEffect::FreeTables()
{
    inputTable.clear();
    outputTable.clear();
    outputBuffers.clear();
    inputCount = 0;
}

// The editor link goes first, because its destructor may still send effEditClose through the
// record. Calling this again is harmless, as the record is null by then.
void CVstEffect::Detach()
{
    editor.reset();
    FreeTables();
    if (record)
        vsthost::Unregister(record);
    record = nullptr;
}

// True means that the request was sent, not that the plug-in agreed; its answer is dropped. The
// other methods here that only send a request and return bool work the same way.
bool CVstEffect::Open()
{
    if (!record)
        return false;
    Dispatch(vst::effOpen);
    return true;
}

bool CVstEffect::Close()
{
    if (!record)
        return false;
    // An open editor is closed before effClose, since the link's destructor sends effEditClose.
    // The record stays attached until Detach.
    editor.reset();
    Dispatch(vst::effClose);
    return true;
}

bool CVstEffect::GetParameterName(int nIndex, std::string& strName)
{
    if (!record)
        return false;
    // The zero fill gives an empty name if the plug-in writes nothing, and the forced last byte
    // ends a name that fills the whole buffer.
    char buffer[vst::kParamNameBuffer] = {};
    Dispatch(vst::effGetParamName, nIndex, 0, buffer);
    buffer[sizeof buffer - 1] = '\0';
    strName = buffer;
    return true;
}

bool CVstEffect::SetSampleRate(float fRate)
{
    if (!record)
        return false;
    Dispatch(vst::effSetSampleRate, 0, 0, nullptr, fRate);
    return true;
}

bool CVstEffect::SetBlockSize(std::intptr_t nFrames)
{
    if (!record)
        return false;
    Dispatch(vst::effSetBlockSize, 0, nFrames);
    return true;
}

bool CVstEffect::Resume()
{
    if (!record)
        return false;
    // The same opcode switches processing on with value 1 and off with value 0.
    Dispatch(vst::effMainsChanged, 0, 1);
    return true;
}

bool CVstEffect::Suspend()
{
    if (!record)
        return false;
    Dispatch(vst::effMainsChanged, 0, 0);
    return true;
}

bool CVstEffect::GetEditorRect(CRect& rect)
{
    if (!record)
        return false;
    // The plug-in stores the address of a rectangle of its own here. If it stores none, the caller
    // gets an empty rectangle and still true.
    vst::ERect* pRect = nullptr;
    Dispatch(vst::effEditGetRect, 0, 0, &pRect);
    rect = pRect ? CRect(pRect->left, pRect->top, pRect->right, pRect->bottom) : CRect();
    return true;
}

bool CVstEffect::OpenEditor(CVstEditorWnd* pWindow)
{
    if (!record)
        return false;
    void* pNative = pWindow ? reinterpret_cast<void*>(pWindow->GetNativeId()) : nullptr;
    Dispatch(vst::effEditOpen, 0, 0, pNative);
    // Remembering the window is what later makes CloseEditor, or the link's destructor, send
    // effEditClose. A plug-in without the editor flag has no link.
    if (editor)
        editor->window = pWindow;
    return true;
}

bool CVstEffect::CloseEditor()
{
    if (!record)
        return false;
    // Clearing the window makes a second call do nothing and keeps the link's destructor from
    // closing the editor again.
    if (editor && editor->window) {
        SendEditClose();
        editor->window = nullptr;
    }
    return true;
}

void CVstEffect::SendEditClose()
{
    if (record)
        Dispatch(vst::effEditClose);
}

bool CVstEffect::EditorIdle()
{
    if (!record)
        return false;
    Dispatch(vst::effEditIdle);
    return true;
}

bool CVstEffect::ProcessEvents(vst::VstEvents* pEvents)
{
    if (!record)
        return false;
    Dispatch(vst::effProcessEvents, 0, 0, pEvents);
    return true;
}

std::intptr_t CVstEffect::GetCategory()
{
    return record ? Dispatch(vst::effGetPlugCategory) : 0;
}

bool CVstEffect::SetBypass(bool bOn)
{
    if (!record)
        return false;
    Dispatch(vst::effSetBypass, 0, bOn ? 1 : 0);
    return true;
}

bool CVstEffect::GetEffectName(std::string& strName)
{
    if (!record)
        return false;
    char buffer[vst::kEffectNameBuffer] = {};
    Dispatch(vst::effGetEffectName, 0, 0, buffer);
    buffer[sizeof buffer - 1] = '\0';
    strName = buffer;
    return true;
}

bool CVstEffect::CanBypass()
{
    // An array and not a literal, because Dispatch takes a pointer to non-const. Only the answer 1
    // counts as yes; 0 and negative answers mean no.
    char what[] = "bypass";
    return record && Dispatch(vst::effCanDo, 0, 0, what) == 1;
}

bool CVstEffect::CanReplace() const
{
    return record && (record->flags & vst::effFlagsCanReplacing);
}

bool CVstEffect::HasEditor() const
{
    return record && (record->flags & vst::effFlagsHasEditor);
}

bool CVstEffect::Process(float** ppInputs, float** ppOutputs, std::int32_t nFrames, bool bReplacing)
{
    if (!record)
        return false;
    // Replacing needs the caller's wish, the plug-in's flag and a function pointer together. The
    // fallback, process, adds to the output buffers in VST 2 instead of overwriting them, so their
    // former content matters to the result.
    if (bReplacing && CanReplace() && record->processReplacing)
        record->processReplacing(record, ppInputs, ppOutputs, nFrames);
    else if (record->process)
        record->process(record, ppInputs, ppOutputs, nFrames);
    return true;
}

// ---------------------------------------------------------------------------

CVstPluginImpl::~CVstPluginImpl()
{
    Unload();
}

bool CVstPluginImpl::Load(const CString& strPath)
{
    // A library loaded earlier is released first, so one object holds at most one library.
    Unload();
    const std::wstring wide = QString::fromUtf8(strPath.GetString()).toStdWString();
    library = LoadLibraryW(wide.c_str());
    if (!library)
        return false;
    // Older VST 2 plug-ins export their entry point as "main".
    FARPROC proc = GetProcAddress(library, "VSTPluginMain");
    if (!proc)
        proc = GetProcAddress(library, "main");
    if (!proc) {
        FreeLibrary(library);
        library = nullptr;
        return false;
    }
    entryPoint = reinterpret_cast<vst::EntryPoint>(proc);
    return true;
}

bool CVstPluginImpl::CreateEffect(bool bUseHost)
{
    if (!entryPoint)
        return false;
    // A plug-in may call the callback before its entry point returns. Its record is not registered
    // yet, so the host then answers without a current effect.
    vst::AEffect* pRecord = entryPoint(bUseHost ? &VstHostCallback : &VstProbeCallback);
    return pRecord && effect.Attach(pRecord);
}

bool CVstPluginImpl::Unload()
{
    // The effect is detached while the library is still loaded, because closing its editor runs
    // code of the plug-in.
    effect.Detach();
    if (library)
        FreeLibrary(library);
    library = nullptr;
    entryPoint = nullptr;
    return true;
}

// ---------------------------------------------------------------------------

std::intptr_t VstHostCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue,
                              void* pPtr, float fOpt)
{
    // The pointer is read once, so the test and the call use the same value even if another thread
    // clears it in between.
    CVstHost* pHost = vsthost::g_pHost;
    return pHost ? pHost->Callback(pEffect, nOpcode, nIndex, nValue, pPtr, fOpt) : 0;
}

std::intptr_t VstProbeCallback(vst::AEffect*, std::int32_t nOpcode, std::int32_t, std::intptr_t, void*, float)
{
    return nOpcode == vst::audioMasterVersion ? CVstHost::kVersion : 0;
}

CVstHost::CVstHost()
{
    vsthost::g_pHost = this;
}

CVstHost::~CVstHost()
{
    CVstHost::Stop();
    // The global pointer is cleared only if it still names this host; one constructed later keeps
    // its place.
    CVstHost* pThis = this;
    vsthost::g_pHost.compare_exchange_strong(pThis, nullptr);
}

CVstHost* CVstHost::Instance()
{
    return vsthost::g_pHost;
}

CVstPluginImpl* CVstHost::GetPlugin(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetPluginCount())
        return nullptr;
    return std::next(plugins.begin(), nIndex)->get();
}

bool CVstHost::Start()
{
    // A library that cannot be loaded is only logged and does not fail the start: the list is then
    // empty and the loops over the plug-ins do nothing.
    if (!LoadPlugins()) {
        VST_LOG(2, "Loading plugins failed");
        Stop();
        return false;
    }
    int k = 1;
    for (auto& pPlugin : plugins) {
        if (!pPlugin->CreateEffect(true)) {
            VST_LOG(2, vsthost::Ordinal(k) + " plugin is not a valid plugin");
            Stop();
            return false;
        }
        ++k;
    }
    if (!InitEffects()) {
        VST_LOG(2, "Effects initialization failed");
        Stop();
        return false;
    }
    if (!engine.Init(this)) {
        VST_LOG(2, "Engine initialization failed");
        Stop();
        return false;
    }
    return true;
}

bool CVstHost::LoadPlugins()
{
    CVstPluginsModel model(1824);
    model.Load();
    UnloadPlugins();
    // An empty list counts as success, so the host also starts without a plug-in.
    if (model.rowCount() == 0)
        return true;
    const auto* pEntry = static_cast<const CVstPluginsModel::VstPlugin*>(model.At(0));
    auto pPlugin = std::make_unique<CVstPluginImpl>();
    if (!pPlugin->Load(pEntry->path))
        VST_LOG(1, std::string("Plugin ") + pEntry->path.GetString() + " was not loaded");
    else
        plugins.push_back(std::move(pPlugin));
    if (model.rowCount() > 1)
        VST_LOG(1, "Only one plugin is available at the same time");
    return true;
}

bool CVstHost::InitEffects()
{
    const float fRate = float(kSampleRate);
    for (auto& pPlugin : plugins) {
        CVstEffect& effect = pPlugin->GetEffect();
        // The chain stops at the first call that fails. It leaves the effect suspended, so that
        // the final block size is set while processing is off; the Resume after it leaves the
        // effect running.
        bool bOk = effect.Open() && effect.SetSampleRate(fRate) && effect.SetBlockSize(11025) && effect.Resume() &&
                   effect.Suspend();
        if (bOk) {
            effect.SetBlockSize(kBlockSize);
            bOk = effect.Resume();
        }
        if (!bOk) {
            SuspendAndCloseEffects();
            return false;
        }
    }
    return true;
}

bool CVstHost::SuspendAndCloseEffects()
{
    bool bOk = true;
    for (auto& pPlugin : plugins) {
        if (!pPlugin) {
            bOk = false;
            continue;
        }
        CVstEffect& effect = pPlugin->GetEffect();
        // A plug-in whose effect was not attached has no record and nothing to close.
        if (!effect.GetRecord())
            continue;
        effect.Suspend();
        effect.Close();
    }
    return bOk;
}

void CVstHost::UnloadPlugins()
{
    while (!plugins.empty()) {
        // The entry leaves the list before it is destroyed, so GetPlugin cannot return a plug-in
        // that is being torn down.
        std::unique_ptr<CVstPluginImpl> pPlugin = std::move(plugins.front());
        plugins.pop_front();
        pPlugin.reset();
    }
}

bool CVstHost::Stop()
{
    // The order matters: the timer and the engine stop before the effects they use are closed, and
    // the libraries go last. Each call stands left of the &&, so a failure is remembered but the
    // later steps still run.
    bool bOk = engine.StopTimer();
    bOk = engine.Stop() && bOk;
    bOk = SuspendAndCloseEffects() && bOk;
    UnloadPlugins();
    return bOk;
}

std::intptr_t CVstHost::Callback(vst::AEffect* pRecord, std::int32_t nOpcode, std::int32_t nIndex,
                                 std::intptr_t nValue, void* pPtr, float fOpt)
{
    CVstEffect* pEffect = pRecord ? vsthost::Lookup(pRecord) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(hostLock);
    // Callbacks can nest on one thread: Automate asks for a parameter name, and the plug-in may
    // call the host meanwhile. The former effect is therefore put back afterwards.
    CVstEffect* pFormer = std::exchange(currentEffect, pEffect);
    const std::intptr_t nAnswer = Answer(nOpcode, nIndex, nValue, pPtr, fOpt);
    currentEffect = pFormer;
    return nAnswer;
}

std::intptr_t CVstHost::Answer(std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue, void* pPtr,
                               float fOpt)
{
    switch (nOpcode) {
    case vst::audioMasterAutomate:
        Automate(nIndex, fOpt);
        return 1;
    case vst::audioMasterGetTime:
        // The plug-in gets the address of the engine's own structure, not a copy.
        return reinterpret_cast<std::intptr_t>(engine.GetTimeInfo());
    case vst::audioMasterSizeWindow: {
        // Width comes in the index and height in the value. Without an open editor window the
        // answer is 0.
        CVstEffectEditor* pLink = currentEffect ? currentEffect->GetEditorLink() : nullptr;
        if (!pLink || !pLink->window)
            return 0;
        pLink->window->ResizeClient(int(nIndex), int(nValue));
        return 1;
    }
    case vst::audioMasterGetVendorString:
        vsthost::CopyBounded(pPtr, "Velkari Corporation", vst::kVendorStringMax);
        return 1;
    case vst::audioMasterGetProductString:
        vsthost::CopyBounded(pPtr, vsthost::ProductName(), vst::kProductStringMax);
        return 1;
    case vst::audioMasterGetVendorVersion:
        return vsthost::VendorVersion();
    case vst::audioMasterCanDo:
        return pPtr && CanDo(static_cast<const char*>(pPtr)) ? 1 : 0;
    default:
        break;
    }
    // Opcodes outside the table, negative ones included, are answered with 1.
    if (nOpcode >= 0 && nOpcode < 50)
        return vsthost::kPlainAnswers[nOpcode];
    return 1;
}

bool CVstHost::CanDo(const char* pszWhat)
{
    for (const auto& entry : vsthost::kCanDo)
        if (std::strcmp(entry.text, pszWhat) == 0)
            return entry.answer;
    return false;
}

void CVstHost::Automate(std::int32_t nIndex, float fValue)
{
    CVstEffect* pEffect = currentEffect;
    if (!pEffect)
        return;
    // Until the bypass parameter is known, each automated parameter is asked for its name. Once
    // one is called "bypass", its index is kept and no more names are asked for.
    if (pEffect->bypassParameter == -1) {
        std::string strName;
        if (!pEffect->GetParameterName(nIndex, strName))
            return;
        // Only ASCII letters are lowered, whatever the locale, so "ByPass" matches too.
        std::transform(strName.begin(), strName.end(), strName.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        if (strName != "bypass")
            return;
        pEffect->bypassParameter = nIndex;
    }
    if (nIndex != pEffect->bypassParameter)
        return;
    // Exactly 1.0 means on; a value such as 0.99 means off. A plug-in that can bypass itself is
    // told to, otherwise the state is kept in the effect's flag.
    const bool bOn = fValue == 1.0f;
    if (pEffect->CanBypass())
        pEffect->SetBypass(bOn);
    else
        pEffect->bypassed = bOn;
}

} // namespace bv
