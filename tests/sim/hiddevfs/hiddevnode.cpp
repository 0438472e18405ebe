/*
 * Emulates, for one device, what the hiddev driver keeps and answers: a map from each configured
 * feature report id to a flat buffer of fields × usages values. ioctl() is the only entry for
 * report traffic: configured failures come first, then report and field queries are resolved
 * through lookupReport(), and usage gets and sets read or write the buffer. HIDIOCGREPORT pulls
 * the controller's answer into a buffer, and HIDIOCSREPORT pushes a buffer to the controller. A
 * value set with HIDIOCSUSAGE therefore reaches the controller only on the next HIDIOCSREPORT, and
 * an answer appears in HIDIOCGUSAGE only after HIDIOCGREPORT. open() and release() only log.
 */
#include "hiddevnode.h"

#include "eventlog.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace {

// The usage code that every usage of a report carries: the vendor-defined
// usage page with the report id as the usage.
unsigned usageCode(unsigned reportId)
{
    // Example: report 9 gives 0xFF000009. The code depends only on the report id, never on the
    // field or usage index.
    return 0xFF000000u | reportId;
}

} // namespace

// The controller is built from the member settings, not from config, which has been moved from by
// then. settings is declared before controller, so it is initialised first, and the controller's
// reference to it stays valid because the node cannot be copied.
HiddevNode::HiddevNode(NodeConfig config, EventLog &log)
    : settings(std::move(config))
    , log(log)
    , controller(settings, log)
{
    // Each report starts with fields × usages zeros; with the defaults (1 field, 7 usages) that is
    // 7 values. The parser has already removed duplicate ids.
    for (const unsigned id : settings.reportIds)
        values[id].assign(settings.fields * settings.usages, 0);
}

int HiddevNode::open()
{
    // The negative errno is what the opener sees, and the refusal is still logged so a test can
    // see the attempt.
    if (settings.refuseOpen) {
        log.write(settings.name, "open refused");
        return -EACCES;
    }
    log.write(settings.name, "open");
    return 0;
}

void HiddevNode::release()
{
    log.write(settings.name, "release");
}

std::vector<std::int32_t> *HiddevNode::lookupReport(hiddev_report_info &info)
{
    // Only feature reports exist here; input and output report types always get nullptr.
    if (info.report_type != HID_REPORT_TYPE_FEATURE || values.empty())
        return nullptr;
    // With reports {2,3,4,5,8,9}: FIRST gives 2 whatever the id is, and NEXT with id 5 gives 8.
    // NEXT with 9, or with an id that is not described, gives nullptr, which ends an enumeration.
    // Any other flag combination also gives nullptr.
    const unsigned flags = info.report_id & ~HID_REPORT_ID_MASK;
    const unsigned id = info.report_id & HID_REPORT_ID_MASK;
    auto it = values.end();
    if (flags == 0) {
        it = values.find(id);
    } else if (flags == HID_REPORT_ID_FIRST) {
        it = values.begin();
    } else if (flags == HID_REPORT_ID_NEXT) {
        it = values.find(id);
        if (it != values.end())
            ++it;
    }
    if (it == values.end())
        return nullptr;
    // The resolved id is written back so that a caller enumerating with FIRST and then NEXT learns
    // which report it got.
    info.report_id = it->first;
    return &it->second;
}

void HiddevNode::fetchReport(unsigned reportId)
{
    const auto answer = controller.answer(reportId);
    // A silent controller leaves the buffer untouched, so it keeps whatever values it held before.
    if (!answer)
        return;
    // As in the kernel, an answer under another id fills that report's
    // buffer, and one under an id the device does not describe is dropped.
    const auto target = values.find(answer->reportId);
    if (target == values.end())
        return;
    // The answer is zero-padded or cut to the buffer's length. With 7 values and a 4-byte answer,
    // the last 3 become 0.
    for (std::size_t i = 0; i < target->second.size(); ++i)
        target->second[i] = i < answer->bytes.size() ? answer->bytes[i] : 0;
}

void HiddevNode::sendReport(unsigned reportId)
{
    std::vector<std::uint8_t> bytes;
    // reportId has already been checked by lookupReport() in ioctl(), so operator[] finds the
    // buffer and never inserts one. Each value keeps only its low 8 bits, so 300 is sent as 44.
    for (const std::int32_t value : values[reportId])
        bytes.push_back(static_cast<std::uint8_t>(value)); // each usage is 8 bits wide on the wire
    controller.receive(reportId, bytes);
}

int HiddevNode::usageRequest(unsigned cmd, hiddev_usage_ref &ref)
{
    std::vector<std::int32_t> *report = nullptr;
    // The search takes the first usage (field 0, usage 0) of the report whose code matches. No
    // match leaves report null, which gives EINVAL.
    if (ref.report_id == HID_REPORT_ID_UNKNOWN && cmd != HIDIOCGUCODE) {
        // The kernel then searches the reports of that type for the usage code.
        if (ref.report_type != HID_REPORT_TYPE_FEATURE)
            return -EINVAL;
        for (auto &[id, buffer] : values) {
            if (usageCode(id) == ref.usage_code) {
                ref.report_id = id;
                ref.field_index = 0;
                ref.usage_index = 0;
                report = &buffer;
                break;
            }
        }
    } else {
        hiddev_report_info info{ref.report_type, ref.report_id, 0};
        report = lookupReport(info);
        // This check keeps the index computed below inside the buffer. With 2 fields of 7 usages,
        // field 1 usage 3 is element 10.
        if (report && (ref.field_index >= settings.fields || ref.usage_index >= settings.usages))
            report = nullptr;
    }
    if (!report)
        return -EINVAL;

    std::int32_t &value = (*report)[ref.field_index * settings.usages + ref.usage_index];
    switch (cmd) {
    case HIDIOCGUCODE:
        ref.usage_code = usageCode(ref.report_id);
        break;
    case HIDIOCGUSAGE:
        ref.value = value;
        break;
    // Only the buffer changes here; the controller sees the value once HIDIOCSREPORT sends the
    // report.
    case HIDIOCSUSAGE:
        value = ref.value;
        break;
    }
    return 0;
}

int HiddevNode::ioctl(unsigned cmd, void *data)
{
    // A configured failure wins over every other handling of that ioctl. For example,
    // fail=HIDIOCGREPORT:EPIPE makes every HIDIOCGREPORT return -EPIPE.
    const auto failing = settings.failingIoctls.find(cmd);
    if (failing != settings.failingIoctls.end())
        return -failing->second;

    switch (cmd) {
    case HIDIOCGVERSION:
        *static_cast<int *>(data) = HID_VERSION;
        return 0;
    // Accepted and ignored, since the buffers already exist from construction.
    case HIDIOCINITREPORT:
        return 0;
    case HIDIOCGDEVINFO:
        *static_cast<hiddev_devinfo *>(data) = settings.info;
        return 0;
    case HIDIOCGREPORTINFO: {
        auto &info = *static_cast<hiddev_report_info *>(data);
        // The resolved report id is left in the caller's record.
        if (!lookupReport(info))
            return -EINVAL;
        info.num_fields = settings.fields;
        return 0;
    }
    case HIDIOCGREPORT:
    case HIDIOCSREPORT: {
        // The kernel does not copy the record back for these two requests.
        hiddev_report_info info = *static_cast<hiddev_report_info *>(data);
        if (!lookupReport(info))
            return -EINVAL;
        // After a get, the caller reads the fetched bytes one at a time with HIDIOCGUSAGE.
        if (cmd == HIDIOCGREPORT)
            fetchReport(info.report_id);
        else
            sendReport(info.report_id);
        return 0;
    }
    case HIDIOCGFIELDINFO: {
        auto &field = *static_cast<hiddev_field_info *>(data);
        hiddev_report_info info{field.report_type, field.report_id, 0};
        if (!lookupReport(info) || field.field_index >= settings.fields)
            return -EINVAL;
        const unsigned fieldIndex = field.field_index;
        // Every other member of the record is cleared. logical_maximum 255 matches the 8-bit
        // usages that sendReport() truncates to.
        field = hiddev_field_info{};
        field.report_type = info.report_type;
        field.report_id = info.report_id;
        field.field_index = fieldIndex;
        field.maxusage = settings.usages;
        field.flags = HID_FIELD_VARIABLE;
        field.application = 0xFF000001u;
        field.logical_maximum = 255;
        return 0;
    }
    case HIDIOCGUCODE:
    case HIDIOCGUSAGE:
    case HIDIOCSUSAGE:
        return usageRequest(cmd, *static_cast<hiddev_usage_ref *>(data));
    // Any ioctl not listed here fails with EINVAL.
    default:
        return -EINVAL;
    }
}
