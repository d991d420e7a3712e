// The VST 2 instrument host: loads the active plug-in library, creates and
// initialises its effect, answers its requests through the host callback
// and hands the running effects to the render engine.
#pragma once

#include "MIDI/NativeSounds/Vst/VstAbi.h"
#include "MIDI/NativeSounds/Vst/VstEngine.h"

#include "AfxGeometry.h"
#include "AfxString.h"
#include "Threads/SyncObjects.h"
#include "WinApi/DynamicLibrary.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bv {

class CVstEditorWnd;
class CVstEffect;

// Links an effect with its editor window (not owned).
class CVstEffectEditor
{
public:
    explicit CVstEffectEditor(CVstEffect* pEffect) : effect(pEffect) {}
    // Closes the plug-in's editor while a window is set.
    ~CVstEffectEditor();

    CVstEffect* effect;
    CVstEditorWnd* window = nullptr;
};

// The host side of one plug-in effect.
class CVstEffect
{
public:
    static constexpr std::size_t kOutputSamples = 24000;

    CVstEffect() = default;
    ~CVstEffect();
    CVstEffect(const CVstEffect&) = delete;
    CVstEffect& operator=(const CVstEffect&) = delete;

    // Registers the record and makes the channel tables and the editor
    // link; false (detached again) when the magic is wrong or a table
    // cannot be made.
    bool Attach(vst::AEffect* pRecord);
    void Detach();

    bool Open();
    // Deletes the editor link, then effClose.
    bool Close();
    bool GetParameterName(int nIndex, std::string& strName);
    bool SetSampleRate(float fRate);
    bool SetBlockSize(std::intptr_t nFrames);
    bool Resume();
    bool Suspend();
    bool GetEditorRect(CRect& rect);
    bool OpenEditor(CVstEditorWnd* pWindow);
    // effEditClose while the editor link has a window; then forgets it.
    bool CloseEditor();
    void SendEditClose();
    bool EditorIdle();
    bool ProcessEvents(vst::VstEvents* pEvents);
    // 0 without a record.
    std::intptr_t GetCategory();
    bool SetBypass(bool bOn);
    bool GetEffectName(std::string& strName);
    bool CanBypass();
    bool CanReplace() const;
    bool HasEditor() const;
    // processReplacing when asked and possible, else process.
    bool Process(float** ppInputs, float** ppOutputs, std::int32_t nFrames, bool bReplacing);

    vst::AEffect* GetRecord() const { return record; }
    CVstEffectEditor* GetEditorLink() const { return editor.get(); }
    CCriticalSection& GetBufferLock() { return bufferLock; }
    float** GetInputTable() { return inputTable.empty() ? nullptr : inputTable.data(); }
    float** GetOutputTable() { return outputTable.empty() ? nullptr : outputTable.data(); }
    UINT GetInputCount() const { return inputCount; }
    UINT GetOutputTableSize() const { return UINT(outputTable.size()); }
    std::int32_t GetOutputCount() const { return record ? record->numOutputs : 0; }

    std::atomic<bool> bypassed{false};
    int bypassParameter = -1;

private:
    std::intptr_t Dispatch(std::int32_t nOpcode, std::int32_t nIndex = 0, std::intptr_t nValue = 0,
                           void* pPtr = nullptr, float fOpt = 0.0f);
    void FreeTables();

    vst::AEffect* record = nullptr;
    std::unique_ptr<CVstEffectEditor> editor;
    CCriticalSection bufferLock;
    std::vector<float*> inputTable;
    std::vector<float*> outputTable;
    std::vector<std::unique_ptr<float[]>> outputBuffers;
    UINT inputCount = 0;
};

// One loaded plug-in library.
class CVstPluginImpl
{
public:
    CVstPluginImpl() = default;
    virtual ~CVstPluginImpl();
    CVstPluginImpl(const CVstPluginImpl&) = delete;
    CVstPluginImpl& operator=(const CVstPluginImpl&) = delete;

    // Loads the library and finds "VSTPluginMain", else "main"; without
    // either the library is freed again.
    bool Load(const CString& strPath);
    // Calls the entry point with the host callback (or the probe callback)
    // and attaches the record.
    bool CreateEffect(bool bUseHost);
    bool Unload();

    CVstEffect& GetEffect() { return effect; }
    bool IsLoaded() const { return library != nullptr; }

private:
    HMODULE library = nullptr;
    vst::EntryPoint entryPoint = nullptr;
    CVstEffect effect;
};

std::intptr_t VstHostCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
                              std::intptr_t nValue, void* pPtr, float fOpt);
// For plug-ins that are only examined: 2400 to audioMasterVersion, else 0.
std::intptr_t VstProbeCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
                               std::intptr_t nValue, void* pPtr, float fOpt);

class CVstHost
{
public:
    static constexpr int kVersion = 2400;
    static constexpr int kSampleRate = 44100;
    static constexpr int kBlockSize = 4410;

    CVstHost();
    virtual ~CVstHost();
    CVstHost(const CVstHost&) = delete;
    CVstHost& operator=(const CVstHost&) = delete;

    // The one host of the process, or null.
    static CVstHost* Instance();

    virtual bool Start();
    virtual bool Stop();
    // The answer to one request of a plug-in (host lock held, current
    // effect set).
    virtual std::intptr_t Answer(std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue, void* pPtr,
                                 float fOpt);
    virtual bool CanDo(const char* pszWhat);

    std::intptr_t Callback(vst::AEffect* pRecord, std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue,
                           void* pPtr, float fOpt);

    int GetPluginCount() const { return int(plugins.size()); }
    CVstPluginImpl* GetPlugin(int nIndex);
    CVstEngine& GetEngine() { return engine; }

private:
    bool LoadPlugins();
    bool InitEffects();
    bool SuspendAndCloseEffects();
    void UnloadPlugins();
    void Automate(std::int32_t nIndex, float fValue);

    std::list<std::unique_ptr<CVstPluginImpl>> plugins;
    std::recursive_mutex hostLock;
    CVstEffect* currentEffect = nullptr;
    CVstEngine engine;
};

} // namespace bv
