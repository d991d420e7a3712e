#include "ScannerDeviceManagerPimplSane.h"
#include "ScanThreads.h"

#include "ImageEditor/DibImage.h"
#include "Logging.h"
#include "Resources/ImageConversion.h"
#include "WinApi/TextEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace bv {

namespace sane_detail {

// libsane is not made for concurrent calls: every call takes this lock.
std::mutex g_lock;
int g_nUsers = 0;

// A scan larger than this is refused (a broken device would fill memory).
constexpr qint64 kMaxScanBytes = qint64(1) << 30;
constexpr SANE_Int kReadChunk = 64 * 1024;
// How long the last read waits for a driver's reader thread to end.
constexpr std::chrono::milliseconds kReaderEndWait{500};

QString StatusText(const char* pszText)
{
    return QCoreApplication::translate("bv::CScannerSignals", pszText);
}

SANE_Handle H(void* p)
{
    return static_cast<SANE_Handle>(p);
}

// sane_cancel may be called at any time, even while another call on the
// handle runs, and a device may block in it: it goes without the lock, so
// that a stuck device does not stall every other SANE call of the program.
void CancelJob(SANE_Handle handle)
{
    sane_cancel(handle);
}

bool IsNumeric(const SANE_Option_Descriptor* pDesc)
{
    return pDesc && (pDesc->type == SANE_TYPE_INT || pDesc->type == SANE_TYPE_FIXED)
        && pDesc->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

double FromWord(const SANE_Option_Descriptor* pDesc, SANE_Word w)
{
    return pDesc->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

SANE_Word ToWord(const SANE_Option_Descriptor* pDesc, double d)
{
    if (pDesc->type == SANE_TYPE_FIXED)
        return SANE_FIX(d);
    return static_cast<SANE_Word>(std::trunc(d));
}

} // namespace sane_detail

using namespace sane_detail;

struct CScannerDeviceManagerPimplSane::Option
{
    SANE_Int nIndex = -1;
    const SANE_Option_Descriptor* pDesc = nullptr;
};

CScannerDeviceManagerPimplSane::CScannerDeviceManagerPimplSane()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_nUsers == 0) {
        SANE_Int nVersion = 0;
        const SANE_Status status = sane_init(&nVersion, nullptr);
        if (status != SANE_STATUS_GOOD) {
            BV_LOG(WARNING) << "sane_init() failed: " << sane_strstatus(status);
            return;
        }
    }
    ++g_nUsers;
    m_bAvailable = true;
}

CScannerDeviceManagerPimplSane::~CScannerDeviceManagerPimplSane()
{
    Disconnect();
    std::lock_guard<std::mutex> lock(g_lock);
    if (m_bAvailable && --g_nUsers == 0)
        sane_exit();
}

std::vector<ScannerDeviceInfo> CScannerDeviceManagerPimplSane::EnumerateDevices()
{
    std::vector<ScannerDeviceInfo> devices;
    if (!m_bAvailable)
        return devices;
    std::lock_guard<std::mutex> lock(g_lock);
    const SANE_Device** ppList = nullptr;
    if (sane_get_devices(&ppList, SANE_FALSE) != SANE_STATUS_GOOD || !ppList)
        return devices;
    for (const SANE_Device** pp = ppList; *pp; ++pp) {
        const SANE_Device* p = *pp;
        ScannerDeviceInfo info;
        info.Id = CString(p->name ? p->name : "");
        QString name = QString::fromUtf8(p->vendor ? p->vendor : "");
        const QString model = QString::fromUtf8(p->model ? p->model : "");
        if (!model.isEmpty())
            name = name.isEmpty() ? model : name + QLatin1Char(' ') + model;
        info.Name = CString(name);
        info.Description = CString(p->type ? p->type : "");
        devices.push_back(info);
    }
    return devices;
}

bool CScannerDeviceManagerPimplSane::Connect(const CString& id)
{
    bool bFound = false;
    for (const ScannerDeviceInfo& device : EnumerateDevices())
        if (std::strcmp(device.Id.GetString(), id.GetString()) == 0)
            bFound = true;
    if (!bFound) {
        emit GetSignals()->unready();
        emit GetSignals()->status(CString(StatusText("Device not found")));
        return false;
    }
    Disconnect();
    SANE_Status status;
    SANE_Handle handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        status = sane_open(id.GetString(), &handle);
    }
    if (status != SANE_STATUS_GOOD || !handle) {
        BV_LOG(WARNING) << "sane_open() failed: " << sane_strstatus(status);
        emit GetSignals()->status(CString(StatusText("Failed to connect to device")));
        emit GetSignals()->unready();
        return false;
    }
    m_pHandle = handle;
    m_strDevice = id;
    emit GetSignals()->status(CString(StatusText("Device is ready")));
    emit GetSignals()->ready();
    return true;
}

void CScannerDeviceManagerPimplSane::Disconnect()
{
    if (!m_pHandle)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    sane_close(H(m_pHandle));
    m_pHandle = nullptr;
    m_pHandedOver = nullptr;
    m_strDevice.Empty();
}

CString CScannerDeviceManagerPimplSane::GetConnectedDeviceId()
{
    return m_pHandle ? m_strDevice : CString();
}

void CScannerDeviceManagerPimplSane::PrepareScan()
{
    // The worker uses the open handle; no other thread touches it meanwhile.
    m_pHandedOver = m_pHandle;
}

// ---------------------------------------------------------------------------
// Options

bool CScannerDeviceManagerPimplSane::FindOption(const char* pszName, Option& option)
{
    if (!m_pHandle)
        return false;
    std::lock_guard<std::mutex> lock(g_lock);
    SANE_Int nCount = 0;
    const SANE_Option_Descriptor* pFirst = sane_get_option_descriptor(H(m_pHandle), 0);
    if (!pFirst || sane_control_option(H(m_pHandle), 0, SANE_ACTION_GET_VALUE, &nCount, nullptr) != SANE_STATUS_GOOD)
        return false;
    for (SANE_Int i = 1; i < nCount; ++i) {
        const SANE_Option_Descriptor* pDesc = sane_get_option_descriptor(H(m_pHandle), i);
        if (pDesc && pDesc->name && std::strcmp(pDesc->name, pszName) == 0 && SANE_OPTION_IS_ACTIVE(pDesc->cap)) {
            option.nIndex = i;
            option.pDesc = pDesc;
            return true;
        }
    }
    return false;
}

bool CScannerDeviceManagerPimplSane::ReadNumber(const Option& option, double& dValue)
{
    if (!IsNumeric(option.pDesc))
        return false;
    std::lock_guard<std::mutex> lock(g_lock);
    SANE_Word w = 0;
    if (sane_control_option(H(m_pHandle), option.nIndex, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return false;
    dValue = FromWord(option.pDesc, w);
    return true;
}

bool CScannerDeviceManagerPimplSane::WriteNumber(const Option& option, double dValue)
{
    if (!IsNumeric(option.pDesc) || !SANE_OPTION_IS_SETTABLE(option.pDesc->cap))
        return false;
    std::lock_guard<std::mutex> lock(g_lock);
    SANE_Word w = ToWord(option.pDesc, dValue);
    return sane_control_option(H(m_pHandle), option.nIndex, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

bool CScannerDeviceManagerPimplSane::WriteString(const Option& option, const QString& value)
{
    if (!option.pDesc || option.pDesc->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(option.pDesc->cap))
        return false;
    const QByteArray bytes = value.toUtf8();
    if (option.pDesc->size <= 0 || bytes.size() >= option.pDesc->size)
        return false;
    std::vector<char> buffer(static_cast<size_t>(option.pDesc->size), '\0');
    std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    std::lock_guard<std::mutex> lock(g_lock);
    return sane_control_option(H(m_pHandle), option.nIndex, SANE_ACTION_SET_VALUE, buffer.data(), nullptr)
        == SANE_STATUS_GOOD;
}

bool CScannerDeviceManagerPimplSane::SetDeviceOption(const char* pszName, const QString& value)
{
    Option option;
    if (!FindOption(pszName, option))
        return false;
    switch (option.pDesc->type) {
    case SANE_TYPE_STRING:
        return WriteString(option, value);
    case SANE_TYPE_BOOL: {
        if (!SANE_OPTION_IS_SETTABLE(option.pDesc->cap))
            return false;
        SANE_Bool b = (value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            ? SANE_TRUE
            : SANE_FALSE;
        std::lock_guard<std::mutex> lock(g_lock);
        return sane_control_option(H(m_pHandle), option.nIndex, SANE_ACTION_SET_VALUE, &b, nullptr)
            == SANE_STATUS_GOOD;
    }
    default: {
        bool bOk = false;
        const double d = value.toDouble(&bOk);
        return bOk && WriteNumber(option, d);
    }
    }
}

LegalValueKind CScannerDeviceManagerPimplSane::GetOptionValidValues(const char* pszName, std::vector<double>& values)
{
    values.clear();
    Option option;
    double dCurrent = 0;
    if (!FindOption(pszName, option) || !ReadNumber(option, dCurrent))
        return LegalValueKind::None;
    const SANE_Option_Descriptor* pDesc = option.pDesc;
    if (pDesc->constraint_type == SANE_CONSTRAINT_WORD_LIST && pDesc->constraint.word_list) {
        const SANE_Word nCount = pDesc->constraint.word_list[0];
        values.push_back(nCount);
        values.push_back(dCurrent);
        for (SANE_Word i = 1; i <= nCount; ++i)
            values.push_back(FromWord(pDesc, pDesc->constraint.word_list[i]));
        return LegalValueKind::List;
    }
    if (pDesc->constraint_type == SANE_CONSTRAINT_RANGE && pDesc->constraint.range) {
        const SANE_Range* pRange = pDesc->constraint.range;
        values = {FromWord(pDesc, pRange->min), dCurrent, FromWord(pDesc, pRange->max), FromWord(pDesc, pRange->quant)};
        return LegalValueKind::Range;
    }
    return LegalValueKind::None;
}

std::optional<double> CScannerDeviceManagerPimplSane::LegalValue(const char* pszName, double dRequested,
                                                                 Option* pOption)
{
    std::vector<double> values;
    const LegalValueKind kind = GetOptionValidValues(pszName, values);
    if (pOption && !FindOption(pszName, *pOption))
        return std::nullopt;
    return GetLegalPropertyValue(kind, values, dRequested);
}

bool CScannerDeviceManagerPimplSane::SetLegalNumber(const char* pszName, double dRequested)
{
    Option option;
    const std::optional<double> value = LegalValue(pszName, dRequested, &option);
    return value && WriteNumber(option, *value);
}

void CScannerDeviceManagerPimplSane::ApplyMode(const ScanSettings& settings)
{
    Option mode;
    bool bBilevelAsGray = false;
    if (FindOption(SANE_NAME_SCAN_MODE, mode) && mode.pDesc->constraint_type == SANE_CONSTRAINT_STRING_LIST
        && mode.pDesc->constraint.string_list) {
        static const char* const s_lineart[] = {"Lineart", "Binary", "Black & White", "Black and White", nullptr};
        static const char* const s_gray[] = {"Gray", "Grayscale", "Grey", "Greyscale", nullptr};
        static const char* const s_color[] = {"Color", "Colour", "RGB", nullptr};
        const char* const* pWanted = settings.Mode == 1 ? s_gray : settings.Mode == 2 ? s_color : s_lineart;
        auto find = [&mode](const char* const* pNames) -> const char* {
            for (const char* const* pName = pNames; *pName; ++pName)
                for (const SANE_String_Const* p = mode.pDesc->constraint.string_list; *p; ++p)
                    if (QString::fromUtf8(*p).compare(QString::fromUtf8(*pName), Qt::CaseInsensitive) == 0)
                        return *p;
            return nullptr;
        };
        const char* pszMode = find(pWanted);
        if (!pszMode && pWanted == s_lineart) {
            // No black-and-white mode: gray at depth 1.
            pszMode = find(s_gray);
            bBilevelAsGray = pszMode != nullptr;
        }
        if (pszMode)
            WriteString(mode, QString::fromUtf8(pszMode));
    }
    const double dDepth = bBilevelAsGray ? 1.0 : static_cast<double>(settings.BitDepth);
    if (dDepth > 0)
        SetLegalNumber(SANE_NAME_BIT_DEPTH, dDepth);
}

void CScannerDeviceManagerPimplSane::ApplySettings(const ScanSettings& settings)
{
    if (!m_pHandle)
        return;
    ApplyMode(settings);

    const double dRequestX = std::trunc(settings.XResolution);
    const double dRequestY = std::trunc(settings.YResolution);
    Option resX;
    Option resY;
    std::optional<double> rx;
    std::optional<double> ry;
    if (FindOption(SANE_NAME_SCAN_X_RESOLUTION, resX) && FindOption(SANE_NAME_SCAN_Y_RESOLUTION, resY)) {
        rx = LegalValue(SANE_NAME_SCAN_X_RESOLUTION, dRequestX);
        ry = LegalValue(SANE_NAME_SCAN_Y_RESOLUTION, dRequestY);
    } else if (FindOption(SANE_NAME_SCAN_RESOLUTION, resX)) {
        resY = resX;
        rx = LegalValue(SANE_NAME_SCAN_RESOLUTION, dRequestX);
        ry = rx;
    }
    if (rx && ry) {
        WriteNumber(resX, *rx);
        if (resY.nIndex != resX.nIndex)
            WriteNumber(resY, *ry);
        SetResolution(static_cast<float>(*rx));

        // The area in the unit of the geometry options.
        Option tlx;
        double dFactorX = 0;
        double dFactorY = 0;
        if (FindOption(SANE_NAME_SCAN_TL_X, tlx)) {
            if (tlx.pDesc->unit == SANE_UNIT_MM) {
                dFactorX = dFactorY = 25.4;
            } else if (tlx.pDesc->unit == SANE_UNIT_PIXEL) {
                dFactorX = *rx;
                dFactorY = *ry;
            }
        }
        std::optional<double> px, py, ex, ey;
        if (dFactorX > 0) {
            px = LegalValue(SANE_NAME_SCAN_TL_X, settings.Left * dFactorX);
            py = LegalValue(SANE_NAME_SCAN_TL_Y, settings.Top * dFactorY);
            ex = LegalValue(SANE_NAME_SCAN_BR_X, settings.Right * dFactorX);
            ey = LegalValue(SANE_NAME_SCAN_BR_Y, settings.Bottom * dFactorY);
        }
        if (px && py && ex && ey) {
            SetLegalNumber(SANE_NAME_SCAN_TL_X, *px);
            SetLegalNumber(SANE_NAME_SCAN_TL_Y, *py);
            SetLegalNumber(SANE_NAME_SCAN_BR_X, *ex);
            SetLegalNumber(SANE_NAME_SCAN_BR_Y, *ey);
        } else {
            if (!px || !py)
                BV_LOG(WARNING) << "XPOS or YPOS value is not legal.";
            if (!ex || !ey)
                BV_LOG(WARNING) << "XEXTENT or YEXTENT value is not legal.";
        }
    } else {
        if (!rx)
            BV_LOG(WARNING) << "X resolution not set to " << settings.XResolution;
        if (!ry)
            BV_LOG(WARNING) << "Y resolution not set to " << settings.YResolution;
    }

    // What the device lacks is left out.
    SetLegalNumber(SANE_NAME_THRESHOLD, std::trunc(settings.Threshold));
    SetLegalNumber(SANE_NAME_BRIGHTNESS, std::trunc(settings.Brightness));
    SetLegalNumber(SANE_NAME_CONTRAST, std::trunc(settings.Contrast));
}

// ---------------------------------------------------------------------------
// Scanning

DibImage* CScannerDeviceManagerPimplSane::Scan()
{
    if (!m_pHandedOver)
        return nullptr;
    m_pHandedOver = nullptr;
    m_bCancelled.store(false);
    emit GetSignals()->status(CString(StatusText("Scanning...")));
    DibImage* pImage = ReadFrame();
    bool bCancelled = false;
    emit GetSignals()->progress(true, 100.0f, bCancelled);
    return pImage;
}

namespace sane_detail {

// The read data as an image; null for a layout this back end does not take.
QImage MakeImage(const SANE_Parameters& params, int nLines, const QByteArray& data)
{
    const int nWidth = params.pixels_per_line;
    const int nStep = params.bytes_per_line;
    QImage image;
    if (params.format == SANE_FRAME_GRAY && params.depth == 1) {
        image = QImage(nWidth, nLines, QImage::Format_Mono);
        // 1 is black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    } else if (params.format == SANE_FRAME_GRAY && params.depth == 8) {
        image = QImage(nWidth, nLines, QImage::Format_Grayscale8);
    } else if (params.format == SANE_FRAME_GRAY && params.depth == 16) {
        image = QImage(nWidth, nLines, QImage::Format_Grayscale16);
    } else if (params.format == SANE_FRAME_RGB && (params.depth == 8 || params.depth == 16)) {
        image = QImage(nWidth, nLines, QImage::Format_RGB888);
    } else {
        return QImage();
    }
    if (image.isNull())
        return image;
    for (int y = 0; y < nLines; ++y) {
        const uchar* pSrc = reinterpret_cast<const uchar*>(data.constData()) + qint64(y) * nStep;
        uchar* pDst = image.scanLine(y);
        if (params.format == SANE_FRAME_RGB && params.depth == 16) {
            // Samples in host byte order: keep the high byte.
            const quint16* pWords = reinterpret_cast<const quint16*>(pSrc);
            for (int i = 0; i < nWidth * 3; ++i)
                pDst[i] = static_cast<uchar>(pWords[i] >> 8);
        } else {
            std::memcpy(pDst, pSrc, static_cast<size_t>(std::min<qsizetype>(nStep, image.bytesPerLine())));
        }
    }
    return image;
}

} // namespace sane_detail

DibImage* CScannerDeviceManagerPimplSane::ReadFrame()
{
    SANE_Handle handle = H(m_pHandle);
    auto fail = [this, handle](const char* pszCall, SANE_Status status) -> DibImage* {
        BV_LOG(ERROR) << pszCall << " failed. [" << static_cast<int>(status) << "] - " << sane_strstatus(status);
        CancelJob(handle);
        const bool bCancelled = m_bCancelled.load() || status == SANE_STATUS_CANCELLED;
        emit GetSignals()->status(CString(StatusText(bCancelled ? "Scanning cancelled" : "Scanning failed")));
        return nullptr;
    };

    SANE_Status status;
    SANE_Parameters params{};
    // Threads a driver starts for this page are the ones not running now.
    const std::vector<long> threadsBefore = RunningThreadIds();
    bool bReaderWaited = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        status = sane_start(handle);
        if (status == SANE_STATUS_GOOD)
            status = sane_get_parameters(handle, &params);
    }
    if (status != SANE_STATUS_GOOD)
        return fail("sane_start()", status);
    if (!params.last_frame || params.pixels_per_line <= 0 || params.bytes_per_line <= 0
        || (params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB))
        return fail("sane_get_parameters()", SANE_STATUS_UNSUPPORTED);

    const qint64 nExpected = params.lines > 0 ? qint64(params.bytes_per_line) * params.lines : 0;
    if (nExpected > kMaxScanBytes)
        return fail("sane_get_parameters()", SANE_STATUS_NO_MEM);
    QByteArray data;
    if (nExpected > 0)
        data.reserve(static_cast<qsizetype>(nExpected));
    std::vector<SANE_Byte> chunk(kReadChunk);
    for (;;) {
        // Drivers on libsane's thread layer end the page by cancelling their
        // reader thread asynchronously in the read that asks for the rest;
        // should that thread be exiting just then, it can stop forever inside
        // the C library and the read never returns. By now the rest fits in
        // the pipe, so the reader has written it all and is leaving: let it go.
        if (!bReaderWaited && nExpected > 0 && nExpected - data.size() <= kReadChunk) {
            bReaderWaited = true;
            WaitForNewThreadsToEnd(threadsBefore, kReaderEndWait);
        }
        SANE_Int nRead = 0;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            status = sane_read(handle, chunk.data(), kReadChunk, &nRead);
        }
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD)
            return fail("sane_read()", status);
        data.append(reinterpret_cast<const char*>(chunk.data()), std::clamp<SANE_Int>(nRead, 0, kReadChunk));
        if (data.size() > kMaxScanBytes || (nExpected > 0 && data.size() > nExpected))
            return fail("sane_read()", SANE_STATUS_NO_MEM);
        const float fPercent = nExpected > 0 ? static_cast<float>(100.0 * double(data.size()) / double(nExpected)) : 0.0f;
        bool bCancel = false;
        emit GetSignals()->progress(false, fPercent, bCancel);
        if (bCancel && !m_bCancelled.exchange(true))
            CancelJob(handle);
    }
    // Ends the job (the device is ready for the next one).
    CancelJob(handle);
    if (m_bCancelled.load())
        return fail("sane_read()", SANE_STATUS_CANCELLED);

    const int nLines = static_cast<int>(data.size() / params.bytes_per_line);
    QImage image = MakeImage(params, nLines, data);
    if (image.isNull() || nLines <= 0)
        return fail("sane_read()", nLines <= 0 ? SANE_STATUS_IO_ERROR : SANE_STATUS_UNSUPPORTED);
    // The device's own resolution, as set by ApplySettings or left by the user.
    double dDpi = GetResolution();
    Option resolution;
    if (FindOption(SANE_NAME_SCAN_X_RESOLUTION, resolution) || FindOption(SANE_NAME_SCAN_RESOLUTION, resolution))
        ReadNumber(resolution, dDpi);
    const int nDotsPerMeter = DpiToPelsPerMeter(dDpi);
    image.setDotsPerMeterX(nDotsPerMeter);
    image.setDotsPerMeterY(nDotsPerMeter);

    // The last scan, replaced only once the new file is complete.
    const QString strPath = GetAppDataPath(CString("ScanImage.tif")).ToQString();
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QSaveFile file(strPath);
    bool bSaved = file.open(QIODevice::WriteOnly) && image.save(&file, "TIFF");
    if (bSaved)
        bSaved = file.commit();
    else
        file.cancelWriting();
    if (!bSaved)
        BV_LOG(WARNING) << "Scanning: could not save " << strPath.toStdString() << ": "
                        << file.errorString().toStdString();

    BV_LOG(INFO) << "Scanning: " << data.size() << " bytes read";
    BV_LOG(INFO) << "Scanning: Image(" << image.width() << "x" << image.height() << ")";
    DibImage* pImage = res::DibImageFromQImage(image);
    emit GetSignals()->status(CString(StatusText("Scanning completed")));
    return pImage;
}

} // namespace bv
