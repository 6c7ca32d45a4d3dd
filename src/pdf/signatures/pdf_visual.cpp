/*
 * Builds the widget annotation of a signature field, with or without a drawn appearance, and
 * queues it with the objects it needs in a PdfUpdate; nothing is written to a file here. A run
 * picks a new or an unsigned field, links a new one to the page, fills the widget's keys, and then
 * sizes and draws a visible one. The steps share one working copy of the widget and one appearance
 * record, and the copy is queued only at the end. Text, image and font must be settled before the
 * layout, and the rectangle after it.
 */
#include "pdf/signatures/pdf_visual.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "pdf/objects/pdf_syntax.h"
#include "pdf/signatures/pdf_acroform.h"
#include "pdf/signatures/pdf_appearance.h"
#include "xml/xmp/jpeg.h"

namespace vantrel {
namespace {

// The font size 0 asks the viewer to pick a size itself. The text layer drawn below names its font
// /T1_0 in its own resources, apart from this string.
constexpr std::string_view kHelveticaAppearance = "/Helv 0 Tf 0 Tz 0 g";

// The copy gives strtod the terminating null that a view may lack. Text that is no number yields
// 0, and a tail is ignored, so "12pt" yields 12.
double numberOf(std::string_view text) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// Digits with at most one point.
bool isPlainDecimal(std::string_view text) {
    return !text.empty() && isDecimalNumber(text, true);
}

PdfValue numberValue(std::string text) {
    return PdfValue::number(std::move(text));
}

PdfValue box(double w, double h) {
    return PdfValue::array(
        {PdfValue::number(0), PdfValue::number(0), numberValue(pdfDecimal2(w)), numberValue(pdfDecimal2(h))});
}

// Gives only the keys a form needs of its own; /Filter is added by addStream when asked, and
// /Length when the object is written.
PdfValue formXObject(PdfValue bbox, PdfValue resources) {
    PdfValue dict = PdfValue::dict();
    dict.set("/BBox", std::move(bbox));
    dict.set("/Resources", std::move(resources));
    dict.set("/Subtype", PdfValue::name("/Form"));
    dict.set("/Type", PdfValue::name("/XObject"));
    return dict;
}

PdfValue xobjectResources(std::initializer_list<std::pair<std::string_view, PdfObjectId>> entries) {
    PdfValue xobjects = PdfValue::dict();
    for (const auto& [name, id] : entries) xobjects.set(name, PdfValue::reference(id));
    PdfValue resources = PdfValue::dict();
    resources.set("/XObject", std::move(xobjects));
    return resources;
}

// Serves one signature: the choices made early in run() stay in the members and steer the later
// steps, so an instance is not meant for a second run.
class VisualSigner {
public:
    VisualSigner(PdfVisualSignature& how, LogBase& log) : how_(how), log_(log) {}

    // On false the update may already hold an empty field object or a changed page, so the caller
    // must not write it.
    bool run() {
        invisible_ = how_.options.boolOfPath("invisibleSignature");
        filling_ = how_.options.boolOfPath("appearance.fillUnsignedSignatureField");
        if (!how_.page.dict.isDict()) return fail(63002, "The page to sign is not a dictionary.");
        std::optional<PdfValue> existingWidget;
        // Looked up only for a new visible field, which takes over the /DA of a signature widget
        // already on the page. A filled field keeps its own /DA.
        if (!invisible_ && !filling_) existingWidget = how_.page.existingSignatureWidget(how_.doc, log_);
        if (!chooseField()) return false;
        if (!filling_ && !addToAnnots()) return false;
        fillWidget();
        if (!invisible_ && !filling_) widget_.set("/DA", PdfValue::string(defaultAppearance(existingWidget)));
        // A rectangle of no width and height is how PDF marks a signature field that shows
        // nothing.
        if (invisible_) {
            widget_.set("/Rect", PdfValue::array({PdfValue::number(0), PdfValue::number(0), PdfValue::number(0),
                                                  PdfValue::number(0)}));
            // A new field still has to be entered in the interactive form. The font reference that
            // comes back is not used, as no text is drawn.
            if (!filling_) {
                PdfValue fontRef;
                if (!addOrUpdateAcroformForSig(how_.doc, how_.catalog, how_.catalogId, true, widgetId_, appearance_,
                                               how_.update, fontRef, log_)) {
                    return fail(63027, "The interactive form could not take the signature field.");
                }
            }
        } else if (!drawVisible()) {
            return false;
        }
        // For a new field this puts the finished widget in place of the empty dictionary that
        // chooseField queued; for a filled one it queues a new version of the loaded object.
        how_.update.replace(widgetId_, std::move(widget_));
        return true;
    }

private:
    bool fail(int number, std::string_view reason) { return pdfParseError(number, reason, log_); }

    bool chooseField() {
        if (!filling_) {
            // An empty dictionary is queued at once to obtain the object number, since /Annots and
            // the form must refer to the widget before it is complete.
            widgetId_ = how_.update.add(how_.doc, PdfValue::dict());
            widget_ = PdfValue::dict();
            return true;
        }
        const std::vector<PdfObjectId>& unsignedFields = how_.fields.unsignedFields;
        if (unsignedFields.empty()) return fail(63773, "The document has no unsigned signature field to fill.");
        // Without a wanted name the first unsigned field is taken.
        size_t chosen = 0;
        const std::string wanted = optionText(how_.options, "unsignedSignatureField");
        if (!wanted.empty()) {
            log_.LogData("seekingUnsignedSigField", wanted);
            LogContextExitor context(log_, "unsignedSignatureFields");
            log_.LogDataLong("numUnsignedSignatureFields", unsignedFields.size());
            for (size_t i = 0; i < unsignedFields.size(); ++i) {
                const PdfObjectPtr field = how_.doc.fetch(unsignedFields[i], log_);
                const PdfValue* name = field ? field->value.find("/T") : nullptr;
                // A field that cannot be fetched, or whose /T is not a string, counts as empty
                // text. That can never match, because the wanted name is not empty here.
                const std::string text = name && name->kind == PdfKind::String ? pdfTextStringToUtf8(name->text) : "";
                log_.LogData(text == wanted ? "matched" : "unmatched", text);
                if (text == wanted) chosen = i;
            }
        }
        const PdfObjectPtr field = how_.doc.fetch(unsignedFields[chosen], log_);
        if (!field || !field->value.isDict())
            return fail(63774, "The unsigned signature field to fill cannot be read as a dictionary.");
        widgetId_ = field->id;
        widget_ = field->value;
        return true;
    }

    // The array may stand in the page or in an object of its own, so it is resolved first, and a
    // page without one starts from an empty array. The old entries and the new widget go into a
    // new array object, and a copy of the page points to it. That copy comes from the loaded page,
    // so it would displace a page version queued earlier.
    bool addToAnnots() {
        PdfValue annots = PdfValue::array();
        if (const PdfValue* existing = how_.page.dict.find("/Annots")) {
            std::optional<PdfValue> resolved = how_.doc.resolve(*existing, log_);
            if (!resolved || !resolved->isArray()) return fail(63006, "The page's /Annots is not an array.");
            annots = std::move(*resolved);
        }
        annots.items.push_back(PdfValue::reference(widgetId_));
        const PdfObjectId annotsId = how_.update.add(how_.doc, std::move(annots));
        PdfValue page = how_.page.dict;
        page.set("/Annots", PdfValue::reference(annotsId));
        how_.update.replace(how_.page.id, std::move(page));
        return true;
    }

    std::string fieldName() const {
        std::string name = optionText(how_.options, "sigTextLabel");
        // With no fields counted the name is "Signature2", with three it is "Signature5".
        if (name.empty()) name = "Signature" + std::to_string(how_.fields.count() + 2);
        return name;
    }

    void fillWidget() {
        const std::string name = fieldName();
        // Lets a filled field keep what it already has, such as its name and page. A new widget
        // starts empty, so there each of these keys is set.
        const auto addIfAbsent = [this](std::string_view key, PdfValue value) {
            if (!widget_.has(key)) widget_.set(key, std::move(value));
        };
        addIfAbsent("/P", PdfValue::reference(how_.page.id));
        if (filling_) {
            widget_.remove("/TU");
            if (invisible_) widget_.remove("/AP");
        }
        // Annotation flags are a sum of bits: 132 is Print (4) and Locked (128), and 196 adds
        // ReadOnly (64). LockedContents adds 512, so both options together give 708.
        int flags = how_.options.boolOfPath("annotReadOnly") ? 196 : 132;
        if (how_.options.boolOfPath("annotLockedContents")) flags += 512;
        widget_.set("/F", PdfValue::number(flags));
        widget_.set("/FT", PdfValue::name("/Sig"));
        const bool lockAll = how_.options.boolOfPath("lockAfterSigning");
        const bool lockThis = how_.options.boolOfPath("lockSigAfterSigning");
        // Locking everything wins when both options are set: /All covers each field, and /P 1
        // permits no further changes to the document. Otherwise /Include lists a single name. /Ff
        // 1 makes the field itself read-only.
        if (lockAll || lockThis) {
            widget_.set("/Ff", PdfValue::number(1));
            PdfValue lock = PdfValue::dict();
            if (lockAll) {
                lock.set("/Action", PdfValue::name("/All"));
                lock.set("/P", PdfValue::number(1));
            } else {
                lock.set("/Action", PdfValue::name("/Include"));
                lock.set("/Fields", PdfValue::array({PdfValue::string(pdfTextStringBytes(name))}));
            }
            lock.set("/Type", PdfValue::name("/SigFieldLock"));
            widget_.set("/Lock", std::move(lock));
        }
        addIfAbsent("/Subtype", PdfValue::name("/Widget"));
        addIfAbsent("/T", PdfValue::string(pdfTextStringBytes(name)));
        widget_.set("/Type", PdfValue::name("/Annot"));
        // Set even on a filled field, because this reference is what turns an unsigned field into
        // a signed one. The signature object's number must therefore exist before the widget is
        // made.
        widget_.set("/V", PdfValue::reference(how_.signature));
        addIfAbsent("/MK", PdfValue::dict());
    }

    std::string defaultAppearance(const std::optional<PdfValue>& existing) {
        if (existing) {
            const PdfValue* da = existing->find("/DA");
            if (da && da->kind == PdfKind::String) {
                if (log_.verbose()) log_.LogData("useExisting_DA", da->text);
                return da->text;
            }
        }
        if (log_.verbose()) log_.LogInfo("Using /Helvetica for /DA.");
        return std::string(kHelveticaAppearance);
    }

    // Positions stay text for as long as they may be keywords. Those that need no size are
    // resolved first; "right", "middle" across and "bottom" wait until the layout has given the
    // width and height. A word that is not known ends up as 0 through numberOf.
    bool drawVisible() {
        const JsonObject& o = how_.options;
        const double mx = numberOf(optionText(o, "appearance.margin_x", "10.0"));
        const double my = numberOf(optionText(o, "appearance.margin_y", "20.0"));
        std::string x = optionText(o, "appearance.x", "left");
        std::string y = optionText(o, "appearance.y", "top");
        const bool hasSignatures = how_.fields.count() > 0;
        // Vertically "middle" is a fixed height of 400 points, not half of the page.
        if (equalsIgnoreCase(y, "middle")) y = "400";
        if (equalsIgnoreCase(y, "under") || equalsIgnoreCase(y, "after") || equalsIgnoreCase(y, "below")) {
            // A place found here replaces x as well as y, so a horizontal "after" no longer
            // applies below. Without one only y changes, to the top.
            const auto place = hasSignatures ? how_.page.underSignatures(how_.doc, log_) : std::nullopt;
            if (place) {
                x = pdfDecimal1(place->first);
                y = pdfDecimal1(place->second);
            } else {
                y = "top";
            }
        }
        if (equalsIgnoreCase(x, "after")) {
            const auto place = hasSignatures ? how_.page.afterSignatures(how_.doc, log_) : std::nullopt;
            if (place) {
                x = pdfDecimal1(place->first);
                y = pdfDecimal1(place->second);
            } else {
                x = "left";
            }
        }
        std::string width = optionText(o, "appearance.width", "auto");
        std::string height = optionText(o, "appearance.height", "auto");
        // The rectangle of a filled field overrides the width and height options. If it cannot be
        // read, the options count and the field is placed like a new one.
        const std::optional<PdfRect> fieldRect = filling_ ? pdfRect(widget_.find("/Rect")) : std::nullopt;
        if (fieldRect) {
            width = pdfDecimal2(fieldRect->x2 - fieldRect->x1);
            height = pdfDecimal2(fieldRect->y2 - fieldRect->y1);
        }
        std::string fontScale = optionText(o, "appearance.fontScale");
        // An automatic height leaves nothing to derive a text size from, so a size must be given;
        // a missing or malformed one becomes 12. With a fixed height a blank size is left for the
        // layout.
        if (equalsIgnoreCase(height, "auto") && !isPlainDecimal(fontScale)) fontScale = "12.0";
        const std::string image = optionText(o, "appearance.image");
        const std::string placement = optionText(o, "appearance.imagePlacement", "left");
        std::string opacity = optionText(o, "appearance.imageOpacity", "100");
        if (!isPlainDecimal(opacity)) opacity = "100";

        const int lineCount = o.sizeOfArrayPath("appearance.text");
        for (int i = 0; i < lineCount; ++i) {
            // An element that gives no string still takes up a line, so the lines below it keep
            // their places.
            appearance_.lines.push_back(o.stringOfPath("appearance.text[" + std::to_string(i) + "]").value_or(""));
        }
        // The default lines are keywords too, so they have to be in place before the substitution.
        if (appearance_.lines.empty()) appearance_.lines = {"cert_cn", "current_dt"};
        appearance_.doTextSubstitutions(how_.signingTime, how_.signer, log_);

        const PdfRect crop = how_.page.cropBox();
        const double pageWidth = crop.x2;
        const double pageHeight = crop.y2;
        // PDF heights grow upwards, so on a page whose top edge is 792 the default margin of 20
        // puts y at 772.
        if (equalsIgnoreCase(x, "left")) x = pdfDecimal1(mx);
        if (equalsIgnoreCase(y, "top")) y = pdfDecimal1(pageHeight - my);
        if (!equalsIgnoreCase(width, "auto")) {
            // Narrower widths are raised to 20 and lower heights to 14, also for a filled field.
            appearance_.w = std::max(numberOf(width), 20.0);
            appearance_.widthAuto = false;
        }
        if (!equalsIgnoreCase(height, "auto")) {
            appearance_.h = std::max(numberOf(height), 14.0);
            appearance_.heightAuto = false;
        }
        if (!fontScale.empty()) appearance_.fontSize = numberOf(fontScale);
        if (!image.empty()) {
            appearance_.hasImage = true;
            appearance_.placement = equalsIgnoreCase(placement, "right")    ? ImagePlacement::Right
                                    : equalsIgnoreCase(placement, "center") ? ImagePlacement::Center
                                                                            : ImagePlacement::Left;
            // The fraction is cut off, so 62.9 becomes 62, and values above 100 become 100.
            appearance_.opacity = static_cast<int>(std::min(numberOf(opacity), 100.0));
            appearance_.selectBuiltInImage(image);
        }
        std::optional<PdfObjectId> imageId;
        // Has to come before the layout, because it also records the pixel size of the image.
        if (!how_.jpeg.empty()) {
            imageId = jpegXObject();
            if (!imageId) return fail(63798, "The signature image cannot be made from the JPEG.");
        }
        // After these two steps either both sizes are automatic or neither is. A fixed width takes
        // the page height as its height. A fixed height takes the width right of x: with x at 10
        // on a page 612 wide that is 602. If x is still a keyword it counts as 0 here.
        if (appearance_.heightAuto && !appearance_.widthAuto) {
            appearance_.heightAuto = false;
            appearance_.h = pageHeight;
        }
        if (appearance_.widthAuto && !appearance_.heightAuto) {
            appearance_.widthAuto = false;
            appearance_.w = pageWidth - numberOf(x);
        }
        PdfValue fontRef;
        // Both ways deliver the font that the text layer refers to; for a new field the call
        // enters it in the form as well.
        const bool found =
            filling_ ? getAcroformFontRefForSig(how_.doc, how_.catalog, appearance_, how_.update, fontRef, log_)
                     : addOrUpdateAcroformForSig(how_.doc, how_.catalog, how_.catalogId, false, widgetId_, appearance_,
                                                 how_.update, fontRef, log_);
        if (!found)
            return filling_ ? fail(63067, "No font was found or made for the text of the filled field.")
                            : fail(63027, "The interactive form could not take the signature field.");
        if (log_.verbose()) log_.LogData("fontRef", pdfValueText(fontRef));
        const PdfValue* da = widget_.find("/DA");
        // Must be set before the layout, which works with the metrics of the font.
        appearance_.myriadMetrics = da && da->text.find("Myriad") != std::string::npos;
        appearance_.doN2Calcs(log_);
        // Read only now, since the layout may have changed an automatic size.
        const double w = appearance_.w;
        const double h = appearance_.h;
        // With a width of 100, a margin of 10 and a page 612 wide, "right" gives 502 and "middle"
        // 256. The lower limit of 2 keeps a wide signature from starting left of the page.
        if (equalsIgnoreCase(x, "right")) x = pdfDecimal1(std::max(pageWidth - mx - w, 2.0));
        if (equalsIgnoreCase(x, "middle")) x = pdfDecimal1(std::max((pageWidth - w) / 2, 2.0));
        // y is the upper edge, so the height is added to the margin: 40 and 20 give 60.
        if (equalsIgnoreCase(y, "bottom")) y = pdfDecimal1(h + my);
        PdfValue rect = PdfValue::array();
        if (fieldRect) {
            double bottom = fieldRect->y1;
            // A signature lower than its field keeps to the field's top: in a field from 100 to
            // 150, a height of 30 moves the bottom to 120.
            if (h < fieldRect->y2 - fieldRect->y1) bottom += fieldRect->y2 - fieldRect->y1 - h;
            rect.items = {numberValue(pdfDecimal2(fieldRect->x1)), numberValue(pdfDecimal2(bottom)),
                          numberValue(pdfDecimal2(w + fieldRect->x1 + 1)), numberValue(pdfDecimal2(h + bottom - 1))};
        } else {
            // Rounded before the other corner is calculated, so that both corners start from the
            // values as written. From 10 and 772 with a size of 100 by 40 the rectangle is 10,
            // 772, 111, 731, which is the 101 by 41 of the outer form's box.
            const double left = numberOf(pdfDecimal1(numberOf(x)));
            const double top = numberOf(pdfDecimal1(numberOf(y)));
            rect.items = {numberValue(pdfDecimal1(left)), numberValue(pdfDecimal1(top)),
                          numberValue(pdfDecimal2(left + w + 1)), numberValue(pdfDecimal2(top - h - 1))};
        }
        widget_.set("/Rect", std::move(rect));
        writeAppearanceStreams(imageId, fontRef);
        return true;
    }

    std::optional<PdfObjectId> jpegXObject() {
        LogContextExitor context(log_, "createJpgImageResource");
        DataBuffer stripped;
        // Removing the metadata is optional: if it fails, the JPEG is used as given, and the log
        // need not show an error.
        LogNull quiet(log_);
        if (!Jpeg::writeJpegWithoutMetaData(how_.jpeg, stripped, quiet)) stripped.assign(how_.jpeg);
        const std::optional<Jpeg::Info> info = Jpeg::getJpegInfo(stripped.view(), log_);
        if (!info || info->width <= 0 || info->height <= 0) return log_.fail("Unable to parse JPEG.");
        PdfValue dict = PdfValue::dict();
        dict.set("/Filter", PdfValue::name("/DCTDecode"));
        dict.set("/Type", PdfValue::name("/XObject"));
        dict.set("/Subtype", PdfValue::name("/Image"));
        dict.set("/Height", PdfValue::number(info->height));
        dict.set("/Width", PdfValue::number(info->width));
        dict.set("/BitsPerComponent", PdfValue::number(info->bitsPerComponent));
        // One component means gray and four mean CMYK; other counts are taken as RGB.
        dict.set("/ColorSpace", PdfValue::name(info->numComponents == 1   ? "/DeviceGray"
                                               : info->numComponents == 4 ? "/DeviceCMYK"
                                                                          : "/DeviceRGB"));
        appearance_.pixelWidth = static_cast<uint32_t>(info->width);
        appearance_.pixelHeight = static_cast<uint32_t>(info->height);
        // Not compressed again, since the JPEG data is already what /DCTDecode expects.
        return how_.update.addStream(how_.doc, std::move(dict), stripped.view(), false);
    }

    // Builds from the inside out, because each form needs the number of the one it draws: the
    // layers n0 and n2, then the form that holds both, then the outer one that /AP names.
    void writeAppearanceStreams(const std::optional<PdfObjectId>& imageId, const PdfValue& fontRef) {
        const double w = appearance_.w;
        const double h = appearance_.h;
        PdfValue n0Resources = PdfValue::dict();
        if (appearance_.hasImage) {
            // The JPEG becomes a resource only when no built-in image was chosen.
            if (imageId && appearance_.builtInImage.empty()) {
                PdfValue xobjects = PdfValue::dict();
                xobjects.set("/Im0", PdfValue::reference(*imageId));
                n0Resources.set("/XObject", std::move(xobjects));
            }
            if (appearance_.opacity < 100) {
                // An opacity of 50 becomes an alpha of 0.5, set for strokes (/CA) and fills (/ca)
                // alike.
                const std::string alpha = pdfDecimal2(appearance_.opacity / 100.0);
                PdfValue state = PdfValue::dict();
                state.set("/CA", numberValue(alpha));
                state.set("/Type", PdfValue::name("/ExtGState"));
                state.set("/ca", numberValue(alpha));
                PdfValue states = PdfValue::dict();
                states.set("/GS0", std::move(state));
                n0Resources.set("/ExtGState", std::move(states));
            }
        }
        PdfUpdate& update = how_.update;
        std::string n0Ops = appearance_.generateN0Ops(log_);
        // An image that is neither drawn nor given would name a resource that is not there.
        if (appearance_.hasImage && appearance_.builtInImage.empty() && !imageId) n0Ops = "% DSBlank\n";
        const PdfObjectId n0 =
            update.addStream(how_.doc, formXObject(box(w - 2, h - 2), std::move(n0Resources)), asBytes(n0Ops), true);
        PdfValue fonts = PdfValue::dict();
        fonts.set("/T1_0", fontRef);
        PdfValue n2Resources = PdfValue::dict();
        n2Resources.set("/Font", std::move(fonts));
        n2Resources.set("/ProcSet", PdfValue::array({PdfValue::name("/PDF"), PdfValue::name("/Text")}));
        const std::string n2Ops = appearance_.generateN2Ops(log_);
        const PdfObjectId n2 =
            update.addStream(how_.doc, formXObject(box(w - 2, h - 2), std::move(n2Resources)), asBytes(n2Ops), true);
        // Painted in this order, the text of n2 lies over the image of n0.
        const PdfObjectId frm = update.addStream(
            how_.doc, formXObject(box(w + 1, h + 1), xobjectResources({{"/n0", n0}, {"/n2", n2}})),
            asBytes(std::string_view("q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q\n")), false);
        PdfValue normal = PdfValue::dict();
        normal.set("/Type", PdfValue::name("/XObject"));
        normal.set("/Subtype", PdfValue::name("/Form"));
        normal.set("/BBox", box(w + 1, h + 1));
        normal.set("/Resources", xobjectResources({{"/FRM", frm}}));
        const PdfObjectId n =
            update.addStream(how_.doc, std::move(normal), asBytes(std::string_view("/FRM Do")), false);
        PdfValue ap = PdfValue::dict();
        ap.set("/N", PdfValue::reference(n));
        // Replaces the whole /AP, so a filled field loses its earlier appearances.
        widget_.set("/AP", std::move(ap));
    }

    PdfVisualSignature& how_;
    LogBase& log_;
    bool invisible_ = false;
    bool filling_ = false;
    PdfObjectId widgetId_;
    // The working copy; changes to it reach the update only through the last step of run().
    PdfValue widget_;
    PdfAppearance appearance_;
};

}  // namespace

// The fallback stands in only for an absent option. One that is present but blank gives empty
// text, which callers must handle.
std::string optionText(const JsonObject& options, std::string_view path, std::string_view fallback) {
    const std::optional<std::string> text = options.stringOfPath(path);
    return std::string(text ? trimmed(*text) : fallback);
}

// A leading slash is optional, so "Sig" and "/Sig" both give "/Sig", and "A B" gives "/A#20B". The
// "#" is escaped too, so a name must not be passed through twice: "A#20B" would become "/A#2320B".
std::string pdfNameEscaped(std::string_view name) {
    std::string out = "/";
    constexpr std::string_view kDelimiters = "()<>[]{}/%#";
    for (size_t i = name.starts_with('/') ? 1 : 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        if (byte < '!' || byte > '~' || kDelimiters.find(static_cast<char>(byte)) != std::string_view::npos) {
            out.push_back('#');
            appendHexByte(out, byte);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

bool addVisualSignature(PdfVisualSignature& how, LogBase& log) {
    LogContextExitor context(log, "addVisualSignature");
    return VisualSigner(how, log).run();
}

}  // namespace vantrel
