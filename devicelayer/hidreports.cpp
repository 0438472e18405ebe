// Feature reports through hiddev ioctls. The controller describes a feature
// report as one field of seven 8-bit usages that share one usage code.
#include "hidreports.h"

#include <linux/hiddev.h>
#include <sys/ioctl.h>

#include <cstdio>

namespace {

// Value-initialised, so usage_code and value start at zero unless the caller sets them.
hiddev_usage_ref usageRef(unsigned reportType, unsigned reportId, unsigned field, unsigned usage)
{
    hiddev_usage_ref ref{};
    ref.report_type = reportType;
    ref.report_id = reportId;
    ref.field_index = field;
    ref.usage_index = usage;
    return ref;
}

} // namespace

int hidSetReport(int fd, const FeatureCommand command)
{
    // One HIDIOCGUCODE on usage 0 of field 0 gives the code that all seven usages share, so every
    // later reference reuses it.
    hiddev_usage_ref ref = usageRef(HID_REPORT_TYPE_FEATURE, command[0], 0, 0);
    if (ioctl(fd, HIDIOCGUCODE, &ref) < 0) {
        puts("Get Ucode error");
        return 1;
    }
    const unsigned usageCode = ref.usage_code;
    // Usage i gets command[i + 1]; command[0] is the report id and is never sent as data. A
    // refused usage stops the loop, but the report is still sent below with whatever the usages
    // then hold.
    for (unsigned i = 0; i < 7; ++i) {
        ref = usageRef(HID_REPORT_TYPE_FEATURE, command[0], 0, i);
        ref.usage_code = usageCode;
        ref.value = command[i + 1];
        if (ioctl(fd, HIDIOCSUSAGE, &ref) < 0) {
            puts("fail to set usage");
            break;
        }
    }
    hiddev_report_info report{};
    report.report_type = HID_REPORT_TYPE_FEATURE;
    report.report_id = command[0];
    // Only field 0 was filled above.
    report.num_fields = 1;
    if (ioctl(fd, HIDIOCSREPORT, &report) < 0)
        puts("ERROR: failed: HIOIOCSREPORT");
    return 1;
}

int hidGetReport(int fd, FeatureCommand command)
{
    hiddev_report_info report{};
    report.report_type = HID_REPORT_TYPE_FEATURE;
    report.report_id = command[0];
    if (ioctl(fd, HIDIOCGREPORTINFO, &report) < 0)
        return 0;
    // Its result is not checked: the usages are read below either way.
    ioctl(fd, HIDIOCGREPORT, &report);

    for (unsigned field = 0; field < report.num_fields; ++field) {
        hiddev_field_info info{};
        info.report_type = report.report_type;
        info.report_id = report.report_id;
        info.field_index = field;
        if (ioctl(fd, HIDIOCGFIELDINFO, &info) < 0)
            continue;
        // A usage past the command's eight bytes would not be stored anyway.
        for (unsigned usage = 0; usage < info.maxusage && usage < 8; ++usage) {
            // Usage i lands in command[i], so the report id in command[0] is overwritten by the
            // first value, the layout the UART and PS2 paths also leave. A second field would
            // overwrite the same bytes.
            hiddev_usage_ref ref = usageRef(info.report_type, info.report_id, field, usage);
            // Fills in the usage code for this index; its result is not checked either.
            ioctl(fd, HIDIOCGUCODE, &ref);
            if (ioctl(fd, HIDIOCGUSAGE, &ref) >= 0)
                command[usage] = static_cast<unsigned char>(ref.value & 0xFF);
        }
    }
    return 1;
}
