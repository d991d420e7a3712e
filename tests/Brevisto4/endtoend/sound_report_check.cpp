// Checks what the real program made heard, for the sound end-to-end test.
//   sound_report_check check-play REPORT FOLDER KEYS
//       the report of --play-to-end: the piece started and ended by itself;
//       "soundfont-a.events" in FOLDER holds the note-ons of the sequence's
//       notes on port 1 in their order (notes of one time in any order), as
//       (channel, key, velocity); at every time the keys are KEYS (comma
//       separated); "soundfont-a.raw" holds sound, not silence.
//   sound_report_check check-mp3 WAV FREQUENCIES
//       a WAV file decoded from the MP3: about one second per frequency
//       (comma separated, Hz), and in each second the strongest frequency
//       within 2 % of the one given.
// Status 1 with the reasons otherwise.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

int fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

std::vector<int> numbers(const QString& list)
{
    std::vector<int> values;
    for (const QString& piece : list.split(',', Qt::SkipEmptyParts))
        values.push_back(piece.toInt());
    return values;
}

using NoteOn = std::tuple<int, int, int>; // channel, key, velocity

std::string text(const NoteOn& n)
{
    return "(" + std::to_string(std::get<0>(n)) + ", " + std::to_string(std::get<1>(n)) + ", " +
           std::to_string(std::get<2>(n)) + ")";
}

// 16-bit little-endian samples of a raw file.
std::vector<std::int16_t> rawSamples(const QString& path)
{
    QFile file(path);
    std::vector<std::int16_t> samples;
    if (!file.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray bytes = file.readAll();
    samples.resize(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::uint8_t(bytes[qsizetype(2 * i)]) | (std::uint8_t(bytes[qsizetype(2 * i + 1)]) << 8));
    return samples;
}

int checkPlay(const QString& reportPath, const QString& folder, const QString& keyList)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject play = QJsonDocument::fromJson(file.readAll()).object().value("play").toObject();
    std::string problems;
    if (!play.value("started").toBool())
        problems += "Space did not start playback\n";
    if (!play.value("ended").toBool())
        problems += "the piece did not play to its end\n";

    // The sequence's notes on port 1 (Soundfont A), grouped by time.
    std::vector<std::vector<NoteOn>> groups;
    std::vector<std::vector<int>> groupKeys;
    int nLastTime = -1;
    for (const QJsonValue& value : play.value("notes").toArray()) {
        const QJsonObject note = value.toObject();
        if (note.value("port").toInt() != 1)
            continue;
        const int nTime = note.value("time").toInt();
        if (groups.empty() || nTime != nLastTime) {
            groups.emplace_back();
            groupKeys.emplace_back();
        }
        nLastTime = nTime;
        groups.back().emplace_back(note.value("channel").toInt(), note.value("key").toInt(),
                                   note.value("velocity").toInt());
        groupKeys.back().push_back(note.value("key").toInt());
    }
    if (groups.empty())
        problems += "the sequence has no note on Soundfont A's port\n";
    std::vector<int> keys = numbers(keyList);
    std::sort(keys.begin(), keys.end());
    for (size_t g = 0; g < groupKeys.size(); ++g) {
        std::sort(groupKeys[g].begin(), groupKeys[g].end());
        if (groupKeys[g] != keys)
            problems += "the notes at time group " + std::to_string(g) + " are not the score's\n";
    }

    // What the synthesizer received.
    QFile events(folder + "/soundfont-a.events");
    std::vector<NoteOn> received;
    if (!events.open(QIODevice::ReadOnly)) {
        problems += "Soundfont A received nothing (no " + events.fileName().toStdString() + ")\n";
    } else {
        for (const QByteArray& line : events.readAll().split('\n')) {
            bool bOk = false;
            const unsigned message = line.trimmed().toUInt(&bOk, 16);
            if (!bOk)
                continue;
            const int nStatus = int(message & 0xFF), nKey = int((message >> 8) & 0x7F),
                      nVelocity = int((message >> 16) & 0x7F);
            if ((nStatus & 0xF0) == 0x90 && nVelocity > 0)
                received.emplace_back(nStatus & 0x0F, nKey, nVelocity);
        }
    }
    size_t nAt = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<NoteOn> expected = groups[g];
        if (nAt + expected.size() > received.size()) {
            problems += "Soundfont A received " + std::to_string(received.size()) + " note-ons, fewer than the " +
                        "sequence's\n";
            break;
        }
        std::vector<NoteOn> got(received.begin() + long(nAt), received.begin() + long(nAt + expected.size()));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        if (got != expected) {
            problems += "note-ons of group " + std::to_string(g) + ": received";
            for (const NoteOn& n : got)
                problems += " " + text(n);
            problems += ", the sequence has";
            for (const NoteOn& n : expected)
                problems += " " + text(n);
            problems += "\n";
        }
        nAt += expected.size();
    }
    if (nAt < received.size() && problems.empty())
        problems += "Soundfont A received " + std::to_string(received.size() - nAt) + " note-ons more than the " +
                    "sequence has\n";

    const std::vector<std::int16_t> samples = rawSamples(folder + "/soundfont-a.raw");
    double sum = 0;
    int nPeak = 0;
    for (std::int16_t s : samples) {
        sum += double(s) * s;
        nPeak = std::max(nPeak, std::abs(int(s)));
    }
    const double rms = samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    if (nPeak < 1000 || rms < 20.0)
        problems += "Soundfont A rendered silence (" + std::to_string(samples.size()) + " samples, peak " +
                    std::to_string(nPeak) + ", rms " + std::to_string(rms) + ")\n";
    if (!problems.empty())
        return fail(problems);
    std::printf("Soundfont A received the %zu note-ons of the score in order and sounded (%.1f s, rms %.0f)\n",
                received.size(), double(samples.size()) / 2 / 44100, rms);
    return 0;
}

std::uint32_t le32(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The power of one frequency in a window of samples (Goertzel).
double power(const std::vector<double>& x, double frequency, double rate)
{
    const double w = 2 * M_PI * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

int checkMp3(const QString& wavPath, const QString& frequencyList)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no decoded file " + wavPath.toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail("the decoded file is no WAV file");
    int nChannels = 0, nRate = 0, nBits = 0;
    qsizetype nData = -1, nDataSize = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype nSize = qsizetype(le32(bytes, at + 4));
        if (id == "fmt " && at + 24 <= bytes.size()) {
            nChannels = std::uint8_t(bytes[at + 10]) | std::uint8_t(bytes[at + 11]) << 8;
            nRate = int(le32(bytes, at + 12));
            nBits = std::uint8_t(bytes[at + 22]) | std::uint8_t(bytes[at + 23]) << 8;
        } else if (id == "data") {
            nData = at + 8;
            nDataSize = std::min(nSize, bytes.size() - nData);
            break;
        }
        at += 8 + nSize + (nSize & 1);
    }
    if (nData < 0 || nChannels < 1 || nRate <= 0 || nBits != 16)
        return fail("the decoded file is not 16-bit PCM");
    const qsizetype nFrames = nDataSize / (2 * nChannels);
    std::vector<double> mono(size_t(nFrames), 0.0);
    for (qsizetype i = 0; i < nFrames; ++i) {
        for (int c = 0; c < nChannels; ++c) {
            const qsizetype at = nData + (i * nChannels + c) * 2;
            mono[size_t(i)] += std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
        }
    }
    const std::vector<int> expected = numbers(frequencyList);
    const double seconds = double(nFrames) / nRate;
    std::string problems;
    if (seconds < expected.size() - 0.25 || seconds > expected.size() + 1.0)
        problems += "the audio lasts " + std::to_string(seconds) + " s\n";
    std::string found;
    for (size_t s = 0; s < expected.size(); ++s) {
        // The middle of the second, past the attack, windowed.
        const size_t from = s * size_t(nRate) + size_t(nRate) / 10, length = size_t(nRate) * 7 / 10;
        if (qsizetype(from + length) > nFrames) {
            problems += "second " + std::to_string(s + 1) + " is missing\n";
            break;
        }
        std::vector<double> window(length);
        for (size_t i = 0; i < length; ++i)
            window[i] = mono[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(length - 1)));
        double best = 0, bestFrequency = 0;
        for (double f = 80.0; f <= 4000.0; f += 1.0) {
            const double p = power(window, f, nRate);
            if (p > best) {
                best = p;
                bestFrequency = f;
            }
        }
        found += " " + std::to_string(int(std::lround(bestFrequency)));
        if (std::abs(bestFrequency - expected[s]) > 0.02 * expected[s])
            problems += "second " + std::to_string(s + 1) + ": strongest at " + std::to_string(bestFrequency) +
                        " Hz, not " + std::to_string(expected[s]) + " Hz\n";
    }
    if (!problems.empty())
        return fail(problems + "strongest frequencies:" + found);
    std::printf("the MP3 lasts %.2f s; strongest frequencies per second:%s Hz\n", seconds, found.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check-play" && argc == 5)
        return checkPlay(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    if (mode == "check-mp3" && argc == 4)
        return checkMp3(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return fail("usage: sound_report_check check-play REPORT FOLDER KEYS | check-mp3 WAV FREQUENCIES");
}
