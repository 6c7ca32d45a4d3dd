// The model of one visible signature appearance: its text lines with their placeholders, the layout that fits text
// and image into the box, and the content operators of the image layer and of the text layer.
#pragma once

#include <string>
#include <vector>

#include "pki/x509/certificate.h"
#include "text/time/sys_time.h"

namespace vantrel {

class LogBase;

enum class ImagePlacement { Left = 1, Right = 2, Center = 3 };

struct PdfAppearance {
    bool widthAuto = true;
    bool heightAuto = true;
    double fontSize = 12.0;
    bool myriadMetrics = false;
    bool hasImage = false;
    std::string builtInImage;  ///< the name of a drawn image, as the table has it; empty for the JPEG
    double imageBoxWidth = 0;
    double imageBoxHeight = 0;
    ImagePlacement placement = ImagePlacement::Left;
    int opacity = 100;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    std::vector<std::string> lines;
    std::vector<std::string> drawnLines;
    bool nonAscii = false;
    int codePage = 0;
    double w = 0;
    double h = 0;
    double lineHeight = 0;
    double imageWidth = 0;
    double textX = 0;
    double textWidth = 0;

    /// Makes it show a drawn image when the name is one; the comparison ignores case.
    bool selectBuiltInImage(std::string_view name);

    void doTextSubstitutions(const VantrelSysTime& localTime, const Certificate& signer, LogBase& log);
    void doN2Calcs(LogBase& log);
    std::string generateN0Ops(LogBase& log) const;
    std::string generateN2Ops(LogBase& log) const;

    double lineWidth(size_t index) const;
    double maxLineWidth() const;

private:
    void applyImageRule(double boxHeight);
    void fitTextAndImage(double size, double boxHeight);
    std::string generateImageOps(LogBase& log) const;
};

/// A number as content streams and rectangles have it: the integer part and two decimals, cut off.
std::string pdfDecimal2(double value);
/// The same with one decimal.
std::string pdfDecimal1(double value);

/// PDF dates and the forms of the placeholders. The offset is that of the local time.
std::string pdfDateText(const VantrelSysTime& localTime);
/// "Dec 28 2026 21:44:05".
std::string monthDayYearTime(const VantrelSysTime& time);

}  // namespace vantrel
