#include "support/media_lines.h"

namespace {

std::string rightAligned(const std::string& text, size_t width) {
    // Text wider than its column is kept whole and pushes the later columns right: 12345 in width
    // 4 stays five characters.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string rightAligned(long value, size_t width) { return rightAligned(std::to_string(value), width); }

std::string twoDigits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string fixtureLine(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& info) {
    // The fixed time of TempTree and the harness, 1995-03-07 13:45, in the date and time columns.
    // A size of more than 8 digits takes the blank before the date, then the one before the time.
    const std::string digits = std::to_string(size);
    const std::string dateAndTime = digits.size() <= 8 ? "  03-07-95   1:45p " : digits.size() == 9 ? " 03-07-95   1:45p " : " 03-07-95  1:45p ";
    return nameColumns + rightAligned(static_cast<long>(size), 8) + dateAndTime + tag + info;
}

std::string soundInfo(const std::string& title, int count, long tenths) {
    std::string text = title.substr(0, 20);
    text.resize(20, ' ');
    std::string out = "  " + text + rightAligned(count, 4);
    // H:MM:SS from 100 minutes on, rounded to the second.
    const long seconds = (tenths + 5) / 10;
    if (tenths >= 60000) {
        const std::string clock = std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
        out += std::string(clock.size() < 9 ? 9 - clock.size() : 0, ' ') + clock;
    } else if (tenths > 0) {
        out += rightAligned(tenths / 600, 4) + ":" + twoDigits(tenths / 10 % 60) + "." + std::to_string(tenths % 10);
    }
    return out;
}

std::string pictureInfo(long width, long height, long colours, long colourCount, const std::string& compression,
                        const std::string& mark) {
    return rightAligned(width, 6) + " x" + rightAligned(height, 4) + " x" + rightAligned(colours, 4) +
           (colourCount > 0 ? rightAligned(colourCount, 10) : std::string(10, ' ')) + rightAligned(compression, 5) +
           mark;
}
