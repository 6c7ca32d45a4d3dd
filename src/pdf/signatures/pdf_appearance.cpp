/*
 * Lays out a signature's visible appearance and writes the PDF operators that draw its text and
 * image. doTextSubstitutions turns lines into drawnLines and picks a code page, doN2Calcs derives
 * font size, box and text position from drawnLines, and generateN0Ops and generateN2Ops turn those
 * results into content streams. The steps share their results only through the fields of
 * PdfAppearance, so they must run in that order. Built-in images are table rows of simple shapes
 * that become filled paths, while other images are drawn as a named XObject. Numbers reach the
 * streams through pdfDecimal2, which truncates to two decimals.
 */
#include "pdf/signatures/pdf_appearance.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "core/unicode_text.h"
#include "core/utf.h"
#include "crypto/hash/hash.h"
#include "text/charset/text_conversion.h"
#include "text/charset/unicode_info.h"

namespace vantrel {
namespace {

// Widths of the characters 32 to 126 in units of 1/36 (Helvetica) or 1/30 (Myriad) of the font size.
constexpr uint8_t kHelveticaWidths[95] = {15, 12, 13, 21, 21, 33, 25, 8,  13, 13, 15, 23, 11, 13, 11, 16, 21, 21, 21,
                                          21, 21, 21, 21, 21, 21, 21, 11, 11, 22, 21, 22, 21, 38, 25, 25, 26, 26, 25,
                                          23, 28, 26, 10, 18, 25, 20, 30, 26, 28, 25, 28, 26, 25, 22, 26, 25, 35, 24,
                                          24, 23, 11, 15, 11, 17, 21, 14, 20, 20, 18, 20, 20, 10, 20, 20, 8,  8,  18,
                                          8,  30, 20, 20, 20, 20, 12, 18, 10, 20, 18, 26, 18, 18, 18, 9,  10, 9,  21};
// Same character order as the table above, so lineWidth can index either one with the character
// minus 32.
constexpr uint8_t kMyriadWidths[95] = {15, 7,  11, 15, 16, 24, 19, 6,  9,  9,  13, 18, 7,  10, 6,  11, 16, 16, 16,
                                       16, 16, 16, 16, 16, 16, 16, 7,  7,  18, 18, 18, 13, 23, 19, 17, 18, 21, 15,
                                       15, 20, 20, 8,  12, 17, 15, 25, 20, 21, 16, 21, 17, 15, 15, 20, 17, 26, 18,
                                       17, 17, 9,  11, 9,  18, 16, 10, 15, 17, 14, 17, 15, 9,  17, 17, 7,  8,  14,
                                       7,  26, 17, 17, 17, 17, 10, 12, 10, 17, 15, 22, 14, 14, 13, 9,  9,  9,  18};

// English names whatever the locale, indexed by month minus 1.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The drawn images. Paths are in a box of the image's own size with y pointing down; each shape names its colour.
enum class Shape { Ring, Disc, Check, Cross, Page, Frame, Pen };

// Positions are fractions of the image box, so a row fits an image of any size; drawShape
// multiplies them by the box's width and height.
struct ShapeRow {
    Shape shape;
    double x, y, w, h;  ///< in units of the image box, 0 to 1
    int colour;         ///< index into the image's colours
};

// width and height are the coordinate box that the paths are drawn in, while aspectW and aspectH
// only supply the ratio for the layout. Only the first shapeCount entries of shapes are drawn.
struct ImageRow {
    std::string_view name;
    double width, height;
    uint32_t aspectW, aspectH;
    // Operands for the rg operator, red, green and blue from 0 to 1. The second is empty in rows
    // where no shape uses colour 1, so a new shape must not refer to an empty entry.
    std::string_view colours[2];
    ShapeRow shapes[3];
    int shapeCount;
};

constexpr double kThirdOfCircle = 0.5523;  // the control distance of a quarter circle drawn as one Bézier curve

// clang-format off
constexpr ImageRow kImages[] = {
    {"green-check-green-circle", 88.29, 88.29, 492, 492, {"0.00392157 0.65098 0.00392157", ""},
     {{Shape::Ring, 0, 0, 1, 1, 0}, {Shape::Check, 0.22, 0.25, 0.56, 0.5, 0}}, 2},
    {"application-approved", 77.4, 92.16, 430, 512, {"0 0 0", ""},
     {{Shape::Page, 0, 0, 1, 1, 0}, {Shape::Check, 0.2, 0.4, 0.6, 0.4, 0}}, 2},
    {"application-rejected", 77.4, 92.16, 430, 512, {"0 0 0", ""},
     {{Shape::Page, 0, 0, 1, 1, 0}, {Shape::Cross, 0.25, 0.4, 0.5, 0.42, 0}}, 2},
    {"document-accepted", 81.72, 92.16, 454, 512, {"0 0 0", ""},
     {{Shape::Page, 0, 0, 0.85, 1, 0}, {Shape::Disc, 0.45, 0.5, 0.55, 0.5, 0}}, 2},
    {"approved", 91.7835294117647, 73.14, 512, 408, {"0.227451 0.686275 0.235294", ""},
     {{Shape::Frame, 0, 0, 1, 1, 0}, {Shape::Check, 0.25, 0.2, 0.5, 0.6, 0}}, 2},
    {"blue-check-mark", 92.02585152838427, 82.32, 512, 458, {"0.203922 0.572549 0.964706", ""},
     {{Shape::Check, 0, 0, 1, 1, 0}}, 1},
    {"green-check-mark", 92.02585152838427, 82.32, 512, 458, {"0.00392157 0.65098 0.00392157", ""},
     {{Shape::Check, 0, 0, 1, 1, 0}}, 1},
    {"green-check-grey-circle", 92.1525, 92.1525, 512, 512, {"0.223529 0.709804 0.290196", "0.235294 0.235294 0.235294"},
     {{Shape::Ring, 0, 0, 1, 1, 1}, {Shape::Check, 0.22, 0.25, 0.56, 0.5, 0}}, 2},
    {"red-x-red-circle", 92.159, 92.159, 512, 512, {"1 0.254902 0.254902", ""},
     {{Shape::Ring, 0, 0, 1, 1, 0}, {Shape::Cross, 0.28, 0.28, 0.44, 0.44, 0}}, 2},
    {"red-x-grey-circle", 92.1525, 92.1525, 512, 512, {"1 0 0", "0.235294 0.235294 0.235294"},
     {{Shape::Ring, 0, 0, 1, 1, 1}, {Shape::Cross, 0.28, 0.28, 0.44, 0.44, 0}}, 2},
    {"rejected", 91.78576271186441, 84.615, 512, 472, {"0.937255 0.254902 0.211765", ""},
     {{Shape::Frame, 0, 0, 1, 1, 0}, {Shape::Cross, 0.25, 0.2, 0.5, 0.6, 0}}, 2},
    {"result-failure", 72.36, 92.16, 402, 512, {"0 0 0", ""},
     {{Shape::Frame, 0, 0.1, 1, 0.8, 0}, {Shape::Cross, 0.25, 0.3, 0.5, 0.4, 0}}, 2},
    {"result-pass", 72.36, 92.16, 402, 512, {"0 0 0", ""},
     {{Shape::Frame, 0, 0.1, 1, 0.8, 0}, {Shape::Check, 0.2, 0.3, 0.6, 0.4, 0}}, 2},
    {"signature", 92.11733333333333, 80.9625, 512, 450, {"0 0 0", ""},
     {{Shape::Pen, 0, 0, 1, 1, 0}}, 1},
    {"document-check", 78.84, 92.16, 438, 512, {"0 0 0", ""},
     {{Shape::Page, 0, 0, 1, 1, 0}, {Shape::Check, 0.2, 0.45, 0.6, 0.35, 0}}, 2},
    {"document-x", 78.84, 92.16, 438, 512, {"0 0 0", ""},
     {{Shape::Page, 0, 0, 1, 1, 0}, {Shape::Cross, 0.28, 0.45, 0.44, 0.35, 0}}, 2},
};
// clang-format on

const ImageRow* findImage(std::string_view name) {
    // The match ignores case. The result points into the constant table, so it stays valid for the
    // whole run.
    for (const ImageRow& row : kImages) {
        if (equalsIgnoreCase(row.name, name)) return &row;
    }
    return nullptr;
}

// Appends path construction operators to a string that it holds by reference, so the string must
// outlive the writer. It never paints: the caller adds the fill operator after the path.
class PathWriter {
public:
    explicit PathWriter(std::string& out) : out_(out) {}

    void move(double x, double y) { point(x, y, "m"); }
    void line(double x, double y) { point(x, y, "l"); }
    // The c operator takes six operands, so the two control points go out bare and point() adds
    // the end point together with the operator.
    void curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        out_ += pdfDecimal2(x1) + " " + pdfDecimal2(y1) + " " + pdfDecimal2(x2) + " " + pdfDecimal2(y2) + " ";
        point(x3, y3, "c");
    }
    void close() { out_ += "h\n"; }
    void polygon(std::initializer_list<std::pair<double, double>> points) {
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first)
                move(x, y);
            else
                line(x, y);
            first = false;
        }
        close();
    }
    // Four Bézier quarters that start and end at the rightmost point. With r = 10 the control
    // points lie about 5.52 from the ends of each quarter, along the tangent.
    void circle(double cx, double cy, double r) {
        const double k = r * kThirdOfCircle;
        move(cx + r, cy);
        curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
        curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
        curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
        curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
        close();
    }

private:
    void point(double x, double y, std::string_view op) {
        out_ += pdfDecimal2(x) + " " + pdfDecimal2(y) + " ";
        out_ += op;
        out_ += "\n";
    }
    std::string& out_;
};

// Builds the shape's path and then appends the operator that fills it. The path writer must be
// bound to the same string as out, or the fill would not follow its path.
void drawShape(const ShapeRow& row, double boxW, double boxH, PathWriter& path, std::string& out) {
    const double x = row.x * boxW;
    const double y = row.y * boxH;
    const double w = row.w * boxW;
    const double h = row.h * boxH;
    switch (row.shape) {
        // Both circles run in the same direction, so the even-odd fill f* is what leaves the inner
        // one open; a plain f would give a full disc. The band is 18% of the radius wide.
        case Shape::Ring: {
            const double r = std::min(w, h) / 2;
            path.circle(x + w / 2, y + h / 2, r);
            path.circle(x + w / 2, y + h / 2, r * 0.82);
            out += "f*\n";
            return;
        }
        case Shape::Disc:
            path.circle(x + w / 2, y + h / 2, std::min(w, h) / 2);
            out += "f\n";
            return;
        case Shape::Check:
            path.polygon({{x, y + h * 0.55},
                          {x + w * 0.15, y + h * 0.4},
                          {x + w * 0.38, y + h * 0.68},
                          {x + w * 0.85, y},
                          {x + w, y + h * 0.15},
                          {x + w * 0.38, y + h}});
            out += "f\n";
            return;
        // One outline of twelve points around both bars; t sets their thickness from the shorter
        // side. In a box of 100 by 100, t is 14 and the top notch lies at (50, 36).
        case Shape::Cross: {
            const double t = std::min(w, h) * 0.14;
            path.polygon({{x, y + t},
                          {x + t, y},
                          {x + w / 2, y + h / 2 - t},
                          {x + w - t, y},
                          {x + w, y + t},
                          {x + w / 2 + t, y + h / 2},
                          {x + w, y + h - t},
                          {x + w - t, y + h},
                          {x + w / 2, y + h / 2 + t},
                          {x + t, y + h},
                          {x, y + h - t},
                          {x + w / 2 - t, y + h / 2}});
            out += "f\n";
            return;
        }
        // The outer outline cuts the top right corner by a quarter of the width, and the inner
        // outline follows it at distance t. The even-odd fill leaves a border between the two.
        case Shape::Page: {
            const double t = w * 0.07;
            const double fold = w * 0.25;
            path.polygon({{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}});
            path.polygon({{x + t, y + t},
                          {x + t, y + h - t},
                          {x + w - t, y + h - t},
                          {x + w - t, y + fold + t / 2},
                          {x + w - fold - t / 2, y + t}});
            out += "f*\n";
            return;
        }
        case Shape::Frame: {
            const double t = std::min(w, h) * 0.07;
            path.polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
            path.polygon({{x + t, y + t}, {x + t, y + h - t}, {x + w - t, y + h - t}, {x + w - t, y + t}});
            out += "f*\n";
            return;
        }
        // The wave is a filled band, not a stroke: it runs left to right, steps down by t and
        // returns along the same curve shifted by t. The bar below ends at 0.97 of the height,
        // inside the box.
        case Shape::Pen: {
            const double t = h * 0.05;
            path.move(x + w * 0.05, y + h * 0.6);
            path.curve(x + w * 0.25, y + h * 0.1, x + w * 0.35, y + h * 0.9, x + w * 0.5, y + h * 0.5);
            path.curve(x + w * 0.62, y + h * 0.2, x + w * 0.72, y + h * 0.8, x + w * 0.95, y + h * 0.4);
            path.line(x + w * 0.95, y + h * 0.4 + t);
            path.curve(x + w * 0.72, y + h * 0.8 + t, x + w * 0.62, y + h * 0.2 + t, x + w * 0.5, y + h * 0.5 + t);
            path.curve(x + w * 0.35, y + h * 0.9 + t, x + w * 0.25, y + h * 0.1 + t, x + w * 0.05, y + h * 0.6 + t);
            path.close();
            path.polygon({{x, y + h * 0.92}, {x + w, y + h * 0.92}, {x + w, y + h * 0.92 + t}, {x, y + h * 0.92 + t}});
            out += "f\n";
            return;
        }
    }
}

// Shapes are painted in row order, so a later one covers an earlier one where they overlap. The
// colour is set before each shape because the rows may use different ones.
std::string builtInImageOps(const ImageRow& image) {
    std::string out;
    PathWriter path(out);
    for (int i = 0; i < image.shapeCount; ++i) {
        out += std::string(image.colours[image.shapes[i].colour]) + " rg\n";
        drawShape(image.shapes[i], image.width, image.height, path, out);
    }
    return out;
}

// Pads to at least two characters and never cuts: 7 gives "07" and 123 stays "123".
std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string offsetText(const VantrelSysTime& local, std::string_view separator) {
    int offset = local.isLocal ? local.getLocalOffsetSeconds() / 60 : 0;
    // The sign is taken before the absolute value, so an offset below one hour keeps it: -1800
    // seconds is -30 minutes and gives "-00:30" with the separator ":". A time that is not local
    // gives "+00:00".
    const char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    return sign + twoDigits(offset / 60) + std::string(separator) + twoDigits(offset % 60);
}

// The month must be 1 to 12 and dayOfWeek() 0 to 6, since both index the name tables directly.
std::string rfc822Text(const VantrelSysTime& time, bool gmt) {
    std::string text = std::string(kDays[time.dayOfWeek()]) + ", " + twoDigits(time.day) + " " +
                       kMonths[time.month - 1] + " " + std::to_string(time.year) + " " + twoDigits(time.hour) + ":" +
                       twoDigits(time.minute) + ":" + twoDigits(time.second) + " ";
    const int offset = gmt ? 0 : time.getLocalOffsetSeconds();
    // A local time whose offset is zero also ends in "GMT" instead of "+0000".
    if (offset == 0) return text + "GMT";
    return text + offsetText(time, "");
}

// Backslashes and parentheses have a meaning inside a PDF literal string and would end or
// unbalance it, and a raw carriage return would be read as a line feed. Bytes from 0x80 up pass
// unchanged, so text in a code page can go through here too.
std::string escapeDrawnText(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        switch (c) {
            case '\\':
            case '(':
            case ')':
                out.push_back('\\');
                out.push_back(c);
                break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Numbers from files and options are held to a range that the integer part can take.
double bounded(double value) {
    // This is far inside the range of long long; converting a larger double to an integer is
    // undefined in C++. Infinities and NaN become 0.
    constexpr double kLargest = 1e12;
    return std::isfinite(value) ? std::clamp(value, -kLargest, kLargest) : 0.0;
}

}  // namespace

// Writes a plain decimal without an exponent, which PDF syntax does not allow, and with a point in
// any locale. Digits past the second are cut, not rounded: 1.999 gives "1.99".
std::string pdfDecimal2(double value) {
    value = bounded(value);
    const bool negative = value < 0;
    // Makes up for values that binary fractions hold slightly too low: 0.29 * 100 comes out just
    // under 29 and would otherwise be cut to 28.
    const double magnitude = std::fabs(value) + 1e-9;
    const auto whole = static_cast<long long>(magnitude);
    const auto cents = static_cast<int>((magnitude - static_cast<double>(whole)) * 100);
    // The minus sign is dropped when all digits written are zero, so -0.004 gives "0.00".
    return (negative && (whole != 0 || cents != 0) ? "-" : "") + std::to_string(whole) + "." + twoDigits(cents);
}

// The same method as pdfDecimal2 with one decimal: 2.37 gives "2.3" and -0.05 gives "0.0".
std::string pdfDecimal1(double value) {
    value = bounded(value);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value) + 1e-9;
    const auto whole = static_cast<long long>(magnitude);
    const auto tenths = static_cast<int>((magnitude - static_cast<double>(whole)) * 10);
    return (negative && (whole != 0 || tenths != 0) ? "-" : "") + std::to_string(whole) + "." + std::to_string(tenths);
}

// A PDF date with the offset in apostrophes: 5 March 2024, 14:07:09, two hours ahead of GMT, gives
// "D:20240305140709+02'00'". offsetText writes the inner apostrophe, and the closing one is added
// here.
std::string pdfDateText(const VantrelSysTime& local) {
    return "D:" + std::to_string(local.year) + twoDigits(local.month) + twoDigits(local.day) + twoDigits(local.hour) +
           twoDigits(local.minute) + twoDigits(local.second) + offsetText(local, "'") + "'";
}

// The day is not padded, as in "Mar 5 2024 14:07:09". A month outside 1 to 12 is held to the
// nearest valid name.
std::string monthDayYearTime(const VantrelSysTime& time) {
    return std::string(kMonths[std::clamp(time.month, 1, 12) - 1]) + " " + std::to_string(time.day) + " " +
           std::to_string(time.year) + " " + twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" +
           twoDigits(time.second);
}

// An unknown name returns false and leaves the fields as they were. The aspect pair goes into the
// pixel fields, so applyImageRule needs no separate case for built-in images. hasImage is not set
// here, and without it the image is neither laid out nor drawn.
bool PdfAppearance::selectBuiltInImage(std::string_view name) {
    const ImageRow* image = findImage(name);
    if (!image) return false;
    builtInImage = image->name;
    imageBoxWidth = image->width;
    imageBoxHeight = image->height;
    pixelWidth = image->aspectW;
    pixelHeight = image->aspectH;
    return true;
}

// Rebuilds drawnLines, nonAscii and codePage from lines, which stay untouched, so a second call
// with another time or signer starts afresh.
void PdfAppearance::doTextSubstitutions(const VantrelSysTime& local, const Certificate& signer, LogBase& log) {
    LogContextExitor context(log, "doTextSubstitutions");
    LogNull quiet(log);
    const VantrelSysTime gmt = local.inGmt();
    // A part that the subject lacks becomes empty text, so its placeholder vanishes from the line.
    const auto part = [&signer, &quiet](std::string_view name) {
        return signer.getSubjectPart(name, quiet).value_or("");
    };
    // Placeholders are matched as bare words and replaced in table order. No name here is
    // contained in another, so none can break up a longer one; a new entry has to keep that.
    const std::pair<std::string_view, std::string> values[] = {
        {"current_timestamp_gmt", std::to_string(gmt.year) + "-" + twoDigits(gmt.month) + "-" + twoDigits(gmt.day) +
                                      "T" + twoDigits(gmt.hour) + ":" + twoDigits(gmt.minute) + ":" +
                                      twoDigits(gmt.second) + "Z"},
        {"current_dt", std::to_string(local.year) + "." + twoDigits(local.month) + "." + twoDigits(local.day) + " " +
                           twoDigits(local.hour) + ":" + twoDigits(local.minute) + ":" + twoDigits(local.second) + " " +
                           offsetText(local, "'") + "'"},
        {"current_datetime", monthDayYearTime(local)},
        {"current_dateTime", monthDayYearTime(local)},
        {"current_timestamp_local", std::to_string(local.year) + "-" + twoDigits(local.month) + "-" +
                                        twoDigits(local.day) + "T" + twoDigits(local.hour) + ":" +
                                        twoDigits(local.minute) + ":" + twoDigits(local.second) +
                                        offsetText(local, ":")},
        {"current_rfc822_dt_local", rfc822Text(local, false)},
        {"current_rfc822_dt_gmt", rfc822Text(gmt, true)},
        {"cert_san_rfc822name", signer.getRfc822Name(quiet)},
        {"cert_dn", signer.getSubjectDN_noTags()},
        {"cert_cn", part("CN")},
        {"cert_org_id", part("2.5.4.97")},
        {"cert_email", part("E")},
        {"cert_organization", part("O")},
        {"cert_ou", part("OU")},
        {"cert_state", part("S")},
        {"cert_country", part("C")},
        {"cert_locality", part("L")},
        {"cert_serial_hex", signer.getSerialNumber()},
        {"cert_serial_dec", signer.getSerialDecimal()},
        {"cert_thumbprint", toHex(_vnHash::hashBytes(signer.der(), HashId::Sha1).view())},
        {"cert_issuer_cn", signer.issuerCN()},
    };
    drawnLines.clear();
    nonAscii = false;
    std::string all;
    for (const std::string& line : lines) {
        std::string drawn = line;
        for (const auto& [placeholder, value] : values) replaceAllOccurances(drawn, placeholder, value);
        // One line outside 7-bit ASCII sets the flag for the whole text, and generateN2Ops then
        // converts every line.
        nonAscii = nonAscii || !is7bit(drawn);
        all += drawn;
        drawnLines.push_back(std::move(drawn));
    }
    // Stays 0 for pure ASCII and when no script below is found; generateN2Ops then takes 1252.
    codePage = 0;
    if (nonAscii) {
        using Script = UnicodeInfo::Script;
        const UnicodeInfo info(all);
        // The first script with at least one character wins, whatever the counts: text with one
        // Turkish and fifty Cyrillic characters gets 1254. Latin 1 comes last, so it is chosen
        // only when none of the others occurs.
        constexpr std::pair<Script, int> kOrder[] = {
            {Script::turkish, 1254},  {Script::vietnamese, 1258}, {Script::centralEuropean, 1250},
            {Script::cyrillic, 1251}, {Script::greek, 1253},      {Script::hebrew, 1255},
            {Script::arabic, 1256},   {Script::baltic, 1257},     {Script::latin1, 1252},
        };
        for (const auto& [script, page] : kOrder) {
            if (info.getCountAt(script) > 0) {
                codePage = page;
                break;
            }
        }
    }
    log.LogDataLong("choosingPdfCodePage", codePage);
}

// Estimates the width from the built-in tables at the current fontSize; an index past the end
// gives 0. "Hi" at size 12 in Helvetica is (26 + 8) * 12 / 36 = 11.33.
double PdfAppearance::lineWidth(size_t index) const {
    if (index >= drawnLines.size()) return 0;
    // Folding lets an accented letter count with the width of its base letter, which the ASCII
    // tables contain.
    const std::u16string units = utf8ToUtf16(foldDiacritics(drawnLines[index]));
    const uint8_t* table = myriadMetrics ? kMyriadWidths : kHelveticaWidths;
    double sum = 0;
    for (const char16_t unit : units) {
        // A unit outside 32 to 126 gets a fixed average width; a character that needs a surrogate
        // pair counts twice.
        sum += unit >= 32 && unit <= 126 ? table[unit - 32] : (myriadMetrics ? 20 : 21);
    }
    return sum * fontSize / (myriadMetrics ? 30.0 : 36.0);
}

// Gives 0 when there are no lines, which fitTextAndImage takes to mean that there is no text.
double PdfAppearance::maxLineWidth() const {
    double widest = 0;
    for (size_t i = 0; i < drawnLines.size(); ++i) widest = std::max(widest, lineWidth(i));
    return widest;
}

// On entry w is the width of the text alone, on return that of the whole box, so w must be set
// anew before each call. With text 100 wide, height 50 and a square image on the left, imageWidth
// is 50, w becomes 155, textX 55 and textWidth 98. A centred image shares the text's area and adds
// no width.
void PdfAppearance::applyImageRule(double boxHeight) {
    const bool centered = placement == ImagePlacement::Center;
    if (!centered) w += 5.0;
    const double pw = std::max<uint32_t>(pixelWidth, 10);
    const double ph = std::max<uint32_t>(pixelHeight, 10);
    // The lower bound of 10 pixels and the limits on the ratio keep an extreme or empty image from
    // making the box vanish or grow without end.
    const double ratio = std::clamp(pw / ph, 0.1, 5.0);
    imageWidth = ratio * boxHeight;
    if (!centered) w += imageWidth;
    if (placement == ImagePlacement::Right) {
        textX = 0;
        textWidth = w - imageWidth - 5.0;
    } else if (centered) {
        textX = 0;
        textWidth = w - 2.0;
    } else {
        textX = imageWidth + 5.0;
        textWidth = w - (imageWidth + 5.0) - 2.0;
    }
}

// Sets w to the width that the content needs at the given font size; the caller compares it with
// the width it has. fontSize is only borrowed for measuring and put back at the end. If either
// dimension is automatic nothing changes, so doN2Calcs finds w unaltered and keeps its first size.
void PdfAppearance::fitTextAndImage(double size, double boxHeight) {
    if (widthAuto || heightAuto) return;
    const double kept = fontSize;
    fontSize = std::max(size, 1.0);
    const double textWide = maxLineWidth();
    if (!hasImage) {
        w = textWide == 0 ? 72.0 : textWide;
        textX = 0;
        textWidth = w - 2.0;
    } else if (textWide != 0) {
        w = textWide;
        applyImageRule(boxHeight);
    } else if (placement == ImagePlacement::Center) {
        // With no text to give a width, w is kept and the height follows the image's proportions:
        // 400 by 100 pixels at w = 200 gives h = 50.
        const double pw = std::max<uint32_t>(pixelWidth, 10);
        const double ph = std::max<uint32_t>(pixelHeight, 10);
        h = ph * w / pw;
        applyImageRule(boxHeight);
    } else {
        // An image without text takes the width the image needs at the box's height.
        w = 0;
        applyImageRule(boxHeight);
    }
    fontSize = kept;
}

// With both dimensions automatic, the box grows around the text at the given font size. Otherwise
// the font size starts from the height and is reduced until the content fits the width.
void PdfAppearance::doN2Calcs(LogBase& log) {
    LogContextExitor context(log, "doN2Calcs");
    const double n = static_cast<double>(drawnLines.size());
    if (widthAuto && heightAuto) {
        LogContextExitor autoContext(log, "autoWidthHeight");
        fontSize = std::max(fontSize, 1.0);
        w = maxLineWidth();
        lineHeight = fontSize * 1.2;
        h = n * lineHeight + fontSize * 0.25;
        if (!hasImage) {
            textX = 0;
            textWidth = w - 2.0;
        } else {
            applyImageRule(h);
        }
        return;
    }
    // The inverse of the height formula, 1.2 font sizes per line plus a quarter: h = 50 with two
    // lines gives 50 / 2.65 = 18.87.
    const double f0 = h / (n * 1.2 + 0.25);
    const double fixedWidth = w;
    fitTextAndImage(f0, h);
    if (w <= fixedWidth) {
        fontSize = f0;
        lineHeight = f0 * 1.2;
        return;
    }
    // w must be reset first because each attempt overwrites it. The height passed shrinks with the
    // font size, so the image beside the text gets narrower too. The layout fields keep the values
    // of the last attempt.
    const auto trial = [this, n, fixedWidth](double size) {
        w = fixedWidth;
        fitTextAndImage(size, n * size * 1.2 + 0.25 * size);
        return w <= fixedWidth;
    };
    int fitted = 0;
    // Coarse search in steps of 5% of f0. The last step asks for size 0, which fitTextAndImage
    // raises to 1.
    for (int k = 1; k <= 20; ++k) {
        if (trial(f0 - k * (f0 / 20))) {
            fitted = k;
            break;
        }
    }
    if (fitted == 0) {
        fontSize = f0 - 19 * (f0 / 20);
    } else {
        // The fine search starts two coarse steps above the fit and goes down by 1% of f0, so it
        // can find a larger size than the coarse one. With f0 = 20 and a fit at k = 5, start is 17
        // and the sizes run from 16.8 down to 15.
        const double start = fitted <= 2 ? f0 : f0 - (fitted - 2) * (f0 / 20);
        // Holds if no fine attempt passes.
        fontSize = start - 9 * (f0 / 100);
        for (int j = 1; j <= 10; ++j) {
            if (trial(start - j * (f0 / 100))) {
                fontSize = start - j * (f0 / 100);
                break;
            }
        }
    }
    lineHeight = fontSize * 1.2;
    // The box height follows the reduced font size, so it can end up below the height that was
    // asked for.
    h = n * lineHeight + fontSize * 0.25;
}

std::string PdfAppearance::generateImageOps(LogBase& log) const {
    if (!hasImage) return {};
    LogContextExitor context(log, "generateImageOps");
    std::string out = "q\n";
    double dx = 0;
    // Both offsets fall back to 0 when the image is as wide as the box or wider, so it never
    // starts left of the box.
    if (placement == ImagePlacement::Right) dx = imageWidth < w ? w - imageWidth : 0;
    if (placement == ImagePlacement::Center) dx = imageWidth < w ? (w - imageWidth) * 0.5 : 0;
    out += pdfDecimal2(dx) + " 0 " + pdfDecimal2(imageWidth) + " " + pdfDecimal2(h) + " re\n";
    // W* with n makes the rectangle a clip without painting it. The second q keeps the image
    // matrix apart from the clip, and the two Q at the end close both levels.
    out += "W* n\nq\n";
    const ImageRow* image = builtInImage.empty() ? nullptr : findImage(builtInImage);
    const double inner = h - 2.0;
    if (image) {
        // The negative vertical scale turns the y-down paths upright, and the shift by inner
        // brings them back into the box. An image 92.16 high at h = 48.08 has s = 0.5, so y = 0
        // lands at 46.08 and y = 92.16 at 0.
        const double s = inner / image->height;
        out += pdfDecimal2(s) + " 0 0 -" + pdfDecimal2(s) + " " + pdfDecimal2(dx) + " " + pdfDecimal2(inner) + " cm\n";
    } else {
        // PDF paints an image XObject into a unit square, so the matrix holds the full width and
        // height. This ratio is not limited as in applyImageRule; the clip cuts off what goes
        // beyond imageWidth.
        const double ph = std::max<uint32_t>(pixelHeight, 1);
        const double sx = pixelWidth / ph * inner;
        log.LogDataDouble("scale_x", sx, 2);
        out += pdfDecimal2(sx) + " 0 0 " + pdfDecimal2(inner) + " " + pdfDecimal2(dx) + " 0 cm\n";
    }
    // GS0, Im0 and the font name T1_0 must exist in the resources of the form that carries these
    // operators.
    if (opacity < 100) out += "/GS0 gs\n";
    out += image ? builtInImageOps(*image) : "/Im0 Do\n";
    out += "Q\nQ\n";
    return out;
}

std::string PdfAppearance::generateN0Ops(LogBase& log) const {
    LogContextExitor context(log, "generateN0Ops");
    // Without an image the stream holds only a PDF comment, so it is not empty but paints nothing.
    return hasImage ? generateImageOps(log) : std::string("% DSBlank\n");
}

// Clips to the text area and writes one show operator per line; no lines give an empty string.
std::string PdfAppearance::generateN2Ops(LogBase& log) const {
    LogContextExitor context(log, "generateN2Ops");
    std::string out;
    if (drawnLines.empty()) return out;
    out += hasImage ? "q " + pdfDecimal2(textX) + " 0 " + pdfDecimal2(textWidth) : "q 0 0 " + pdfDecimal2(w);
    out += " " + pdfDecimal2(h) + " re W n BT\n/T1_0 " + pdfDecimal2(fontSize) + " Tf\n0 g\n";
    const int page = codePage == 0 ? 1252 : codePage;
    for (size_t i = 0; i < drawnLines.size(); ++i) {
        if (i == 0) {
            // Td moves relative to the start of the previous line, so only the first line gets an
            // absolute position. With h = 50 and lineHeight = 20 the first baseline is at 30 and
            // the next move is "0 -20.00 Td".
            out += (hasImage ? pdfDecimal2(textX) : std::string("0")) + " " + pdfDecimal2(h - lineHeight) + " Td\n";
        } else {
            out += "0 " + pdfDecimal2(-lineHeight) + " Td\n";
        }
        if (!nonAscii) {
            out += "(" + escapeDrawnText(drawnLines[i]) + ") Tj\n";
            continue;
        }
        DataBuffer bytes;
        getConvertedCp(drawnLines[i], page, bytes);
        const bool spaced = page == 1250 || page == 1251 || page == 1253 || page == 1255 || page == 1256;
        std::string text;
        for (const uint8_t byte : bytes) {
            // Escaping works on the converted bytes, one at a time, so that the spacing added
            // below is not escaped itself.
            text += escapeDrawnText(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            if (page == 1258 && (byte == 0xD2 || byte == 0xF2 || byte == 0xCC || byte == 0xEC || byte == 0xDE)) {
                // Closes the string, inserts a number and opens the next string. In a TJ array the
                // number is in thousandths of the font size and moves the next glyph back, by 3
                // units at size 12. This is why page 1258 is written with TJ and brackets.
                text += ")250.0(";
            } else if (spaced && byte >= 0x80) {
                text += " ";
            }
        }
        out += page == 1258 ? "[(" + text + ")] TJ\n" : "(" + text + ") Tj\n";
    }
    out += "ET\nQ\n";
    if (log.verbose()) log.LogData("n2_ops", out);
    return out;
}

}  // namespace vantrel
