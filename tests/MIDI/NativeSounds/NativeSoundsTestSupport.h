// Support of the sound device tests: an application with its settings in a
// temporary profile, the tiny soundfont made at build time, settings strings
// that run FluidSynth's file audio driver, and raw PCM helpers.
#pragma once

#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "Score/Model/Properties.h"
#include "WinApi/Profile.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_profile.isValid());
        ASSERT_TRUE(m_temp.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(bv::ProfileStoreFormat(), QSettings::UserScope, m_profile.path());
        m_owner.CreateSettingSet(false);
        bv::RegisterSynthesizerSettings(m_owner);
        // The plug-in lists of the plug-in page tests.
        m_owner.RegisterString(8374, false, bv::CString(), false);
        m_owner.RegisterString(1824, false, bv::CString(), false);
        // Options registered from now on go to the (empty) option set.
        m_owner.CreateOptionSet(false);
        m_pOldOwner = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_owner;
    }
    void TearDown() override
    {
        bv::NativeSoundsPlayer::ReleaseDevices();
        bv::GetGlobalApp() = m_pOldOwner;
    }

    static std::string TinySoundfont()
    {
        return bv::test::BuildPath("tests/MIDI/NativeSounds/tiny.sf2").toStdString();
    }
    std::string TempPath(const char* name) const { return m_temp.filePath(name).toStdString(); }
    // Settings that make a device write its sound into a raw file.
    std::string FileDriverSettings(const std::string& strFile, const std::string& strMore = std::string()) const
    {
        std::string s = "audio.driver:file;audio.file.name:" + strFile + ";audio.file.type:raw";
        return strMore.empty() ? s : s + ";" + strMore;
    }
    void SetString(int nId, const std::string& strValue)
    {
        m_owner.SetSettingString(bv::UINT(nId), bv::CString(strValue.c_str()));
    }
    std::string GetString(int nId) { return m_owner.GetSettingString(bv::UINT(nId)).GetString(); }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_profile;
    QTemporaryDir m_temp;
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOldOwner = nullptr;
};

// 16-bit little-endian samples of a raw file.
inline std::vector<std::int16_t> ReadSamples(const std::string& strPath)
{
    QFile file(QString::fromStdString(strPath));
    std::vector<std::int16_t> samples;
    if (!file.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray bytes = file.readAll();
    samples.resize(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::uint8_t(bytes[qsizetype(2 * i)]) |
                                  (std::uint8_t(bytes[qsizetype(2 * i + 1)]) << 8));
    return samples;
}

inline double Rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

inline void WriteFile(const std::string& strPath, const std::vector<std::uint8_t>& bytes)
{
    QFile file(QString::fromStdString(strPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Records what reaches the engine; the base expression mapping stays.
class RecordingDevice : public bv::CNativeSoundsDevice
{
public:
    explicit RecordingDevice(int nIndex) : bv::CNativeSoundsDevice(nIndex) {}
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Reset() override { return true; }
    bool GetVolume(bv::DWORD&) override { return false; }
    bool SetVolume(bv::DWORD) override { return true; }
    bool PlayShortMessage(bv::DWORD dwMessage) override
    {
        played.push_back(dwMessage);
        return true;
    }
    std::vector<bv::DWORD> played;
};

// Records what the job tells the dialog; cancels on request.
class TestProgress : public bv::IAudioExportProgress
{
public:
    void BeginSubRange(int nParts) override { ranges.push_back(nParts); }
    void SetStep(int nPart) override { lastStep = nPart; }
    void Step(int nParts) override { stepped += nParts; }
    void EndSubRange() override { ++ended; }
    bool IsCancelled() const override { return cancelled; }
    void Cancel() override { cancelled = true; }

    std::vector<int> ranges;
    int lastStep = -1;
    long long stepped = 0;
    int ended = 0;
    std::atomic<bool> cancelled{false}; // set from another thread too
};

} // namespace soundtest
