#include "pdf/signatures/pdf_acroform.h"

#include "core/log_base.h"
#include "pdf/objects/pdf_syntax.h"
#include "pdf/signatures/pdf_appearance.h"
#include "text/charset/code_page_table.h"

namespace vantrel {
namespace {

constexpr std::string_view kDefaultAppearance = "(/Helv 0 Tf 0 g)";

// Glyph names by character, in runs of consecutive characters.
struct GlyphRun {
    char16_t first;
    std::string_view names;
};

constexpr GlyphRun kGlyphRuns[] = {
    {0x00A0,
     "nonbreakingspace exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine guillemotleft logicalnot softhyphen registered overscore degree plusminus twosuperior threesuperior acute mu1 paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis Amacron amacron Abreve abreve Aogonek aogonek Cacute cacute"},
    {0x010C, "Ccaron ccaron Dcaron dcaron Dslash dmacron Emacron emacron"},
    {0x0116, "Edotaccent edotaccent Eogonek eogonek Ecaron ecaron"},
    {0x011E, "Gbreve gbreve"},
    {0x0122, "Gcommaaccent gcommaaccent"},
    {0x012A, "Imacron imacron"},
    {0x012E, "Iogonek iogonek Idotaccent dotlessi"},
    {0x0136, "Kcommaaccent kcommaaccent"},
    {0x0139, "Lacute lacute Lcommaaccent lcommaaccent Lcaron lcaron"},
    {0x0141, "Lslash lslash Nacute nacute Ncommaaccent ncommaaccent Ncaron ncaron"},
    {0x014C, "Omacron omacron"},
    {0x0150, "Ohungarumlaut ohungarumlaut OE oe Racute racute Rcommaaccent rcommaaccent Rcaron rcaron Sacute sacute"},
    {0x015E, "Scedilla scedilla Scaron scaron Tcommaaccent tcommaaccent Tcaron tcaron"},
    {0x016A, "Umacron umacron"},
    {0x016E, "Uring uring Uhungarumlaut uhungarumlaut Uogonek uogonek"},
    {0x0178, "Ydieresis Zacute zacute Zdotaccent zdotaccent Zcaron zcaron"},
    {0x0192, "florin"},
    {0x01A0, "Ohorn ohorn"},
    {0x01AF, "Uhorn uhorn"},
    {0x02C6, "circumflex caron"},
    {0x02D8, "breve dotaccent"},
    {0x02DB, "ogonek tilde hungarumlaut"},
    {0x0300, "gravecomb acutecomb"},
    {0x0303, "tildecomb"},
    {0x0309, "hookcmb"},
    {0x0323, "dotbelowcomb"},
    {0x0384, "tonos dieresistonos Alphatonos"},
    {0x0388, "Epsilontonos Etatonos Iotatonos"},
    {0x038C, "Omicrontonos"},
    {0x038E,
     "Upsilontonos Omegatonos iotadieresistonos Alpha Beta Gamma Deltagreek Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho"},
    {0x03A3,
     "Sigma Tau Upsilon Phi Chi Psi Omegagreek Iotadieresis Upsilondieresis alphatonos epsilontonos etatonos iotatonos upsilondieresistonos alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mugreek nu xi omicron pi rho sigmafinal sigma tau upsilon phi chi psi omega iotadieresis upsilondieresis omicrontonos upsilontonos omegatonos"},
    {0x0401,
     "afii10023 afii10051 afii10052 afii10053 afii10054 afii10055 afii10056 afii10057 afii10058 afii10059 afii10060 afii10061"},
    {0x040E,
     "afii10062 afii10145 afii10017 afii10018 afii10019 afii10020 afii10021 afii10022 afii10024 afii10025 afii10026 afii10027 afii10028 afii10029 afii10030 afii10031 afii10032 afii10033 afii10034 afii10035 afii10036 afii10037 afii10038 afii10039 afii10040 afii10041 afii10042 afii10043 afii10044 afii10045 afii10046 afii10047 afii10048 afii10049 afii10065 becyrillic vecyrillic gecyrillic decyrillic iecyrillic zhecyrillic zecyrillic iicyrillic iishortcyrillic kacyrillic elcyrillic emcyrillic encyrillic ocyrillic pecyrillic ercyrillic escyrillic tecyrillic ucyrillic efcyrillic khacyrillic tsecyrillic checyrillic shacyrillic shchacyrillic hardsigncyrillic yericyrillic softsigncyrillic ereversedcyrillic iucyrillic iacyrillic"},
    {0x0451,
     "iocyrillic djecyrillic gjecyrillic ecyrillic dzecyrillic icyrillic yicyrillic jecyrillic ljecyrillic njecyrillic tshecyrillic kjecyrillic"},
    {0x045E, "ushortcyrillic dzhecyrillic"},
    {0x0490, "afii10050 gheupturncyrillic"},
    {0x05B0,
     "shevawidehebrew hatafsegolwidehebrew hatafpatahwidehebrew hatafqamatswidehebrew hiriqwidehebrew tserewidehebrew segolwidehebrew patahwidehebrew qamatswidehebrew holamwidehebrew"},
    {0x05BB,
     "qubutswidehebrew dageshhebrew siluqlefthebrew maqafhebrew rafehebrew paseqhebrew shindothebrew sindothebrew sofpasuqhebrew"},
    {0x05D0,
     "alefhebrew bethebrew gimelhebrew dalethebrew hehebrew vavhebrew zayinhebrew hethebrew tethebrew yodhebrew finalkafhebrew kafhebrew lamedhebrew finalmemhebrew memhebrew finalnunhebrew nunhebrew samekhhebrew ayinhebrew finalpehebrew pehebrew finaltsadihebrew tsadihebrew qofhebrew reshhebrew shinhebrew tavhebrew"},
    {0x05F0, "vavvavhebrew vavyodhebrew yodyodhebrew gereshhebrew gershayimhebrew"},
    {0x060C, "commaarabic"},
    {0x061B, "semicolonarabic"},
    {0x061F, "questionarabic"},
    {0x0621,
     "hamzalowarabic alefmaddaabovearabic alefhamzaabovearabic wawhamzaabovearabic alefhamzabelowarabic yehhamzaabovearabic alefarabic beharabic tehmarbutaarabic teharabic theharabic jeemarabic haharabic khaharabic dalarabic thalarabic reharabic zainarabic seenarabic sheenarabic sadarabic dadarabic taharabic zaharabic ainarabic ghainarabic"},
    {0x0640,
     "tatweelarabic feharabic qafarabic kafarabic lamarabic meemarabic noonarabic heharabic wawarabic alefmaksuraarabic yeharabic fathatanarabic dammatanarabic kasratanarabic fathalowarabic dammalowarabic kasraarabic shaddaarabic sukunarabic"},
    {0x0679, "tteharabic"},
    {0x067E, "peharabic"},
    {0x0686, "tcheharabic"},
    {0x0688, "ddalarabic"},
    {0x0691, "rreharabic"},
    {0x0698, "jeharabic"},
    {0x06AF, "gafarabic"},
    {0x06BA, "noonghunnaarabic"},
    {0x06C1, "hehaltonearabic"},
    {0x06D2, "yehbarreearabic"},
    {0x200C, "zerowidthnonjoiner afii301 afii299 afii300"},
    {0x2013, "endash emdash horizontalbar"},
    {0x2018, "quoteleft quoteright quotesinglbase"},
    {0x201C, "quotedblleft quotedblright quotedblbase"},
    {0x2020, "dagger daggerdbl bullet"},
    {0x2026, "ellipsis"},
    {0x2030, "perthousand"},
    {0x2039, "guilsinglleft guilsinglright"},
    {0x20AA, "sheqelhebrew dong euro"},
    {0x2116, "numero"},
    {0x2122, "trademark"},
};

std::string_view glyphName(char16_t unit) {
    for (const GlyphRun& run : kGlyphRuns) {
        if (unit < run.first) continue;
        size_t index = unit - run.first;
        size_t at = 0;
        while (at < run.names.size()) {
            const size_t end = std::min(run.names.find(' ', at), run.names.size());
            if (index == 0) return run.names.substr(at, end - at);
            --index;
            at = end + 1;
        }
    }
    return ".notdef";
}

int windowsPageOf(int codePage) {
    switch (codePage) {
        case 1250:
        case 1251:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258: return codePage;
        default: return 1252;
    }
}

PdfObjectId helveticaFont(PdfDocument& doc, const PdfValue& encoding, PdfUpdate& update) {
    PdfValue font = PdfValue::dict();
    font.set("/BaseFont", PdfValue::name("/Helvetica"));
    font.set("/Encoding", encoding);
    font.set("/Name", PdfValue::name("/Helv"));
    font.set("/Subtype", PdfValue::name("/Type1"));
    font.set("/Type", PdfValue::name("/Font"));
    return update.add(doc, std::move(font));
}

PdfObjectId newEncodedHelvetica(PdfDocument& doc, int codePage, PdfUpdate& update) {
    const PdfObjectId encoding = update.add(doc, codePageEncoding(codePage));
    return helveticaFont(doc, PdfValue::reference(encoding), update);
}

PdfObjectId blankXObject(PdfDocument& doc, PdfUpdate& update) {
    PdfValue dict = PdfValue::dict();
    dict.set("/BBox", PdfValue::array({PdfValue::number("0.0"), PdfValue::number("0.0"), PdfValue::number("100.0"),
                                       PdfValue::number("100.0")}));
    dict.set("/Resources", PdfValue::dict());
    dict.set("/Subtype", PdfValue::name("/Form"));
    dict.set("/Type", PdfValue::name("/XObject"));
    return update.addStream(doc, std::move(dict), asBytes(std::string_view("% DSBlank\n")), false);
}

bool isFormXObject(PdfDocument& doc, const PdfValue& value, LogBase& log) {
    if (!value.isRef()) return false;
    const PdfObjectPtr object = doc.fetch({value.num, value.gen}, log);
    if (!object || !object->isStream) return false;
    const PdfValue* subtype = object->value.find("/Subtype");
    const PdfValue* type = object->value.find("/Type");
    return object->value.has("/BBox") && subtype && subtype->isName("/Form") && type && type->isName("/XObject");
}

// The first of the names whose value is a reference to a font.
std::optional<PdfValue> existingFont(const PdfValue& fonts, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (const PdfValue* value = fonts.find(name); value && value->isRef()) return *value;
    }
    return std::nullopt;
}

// A name of the font dictionary that no font uses yet.
std::string freeFontName(const PdfValue& fonts) {
    for (int i = 1;; ++i) {
        std::string name = "/Helv" + std::to_string(i);
        if (!fonts.has(name)) return name;
    }
}

// The encoding that /DR names as /PDFDocEncoding, made when there is none.
std::optional<PdfValue> documentEncoding(PdfDocument& doc, PdfValue& resources, int codePage, PdfUpdate& update,
                                         LogBase& log) {
    LogContextExitor context(log, "checkAddUpdateDocEncoding");
    std::optional<PdfValue> encodings = doc.resolveDict(resources.find("/Encoding"), log);
    if (encodings) {
        if (const PdfValue* existing = encodings->find("/PDFDocEncoding")) return *existing;
    } else {
        encodings = PdfValue::dict();
    }
    const PdfObjectId encoding = update.add(doc, codePageEncoding(codePage));
    encodings->set("/PDFDocEncoding", PdfValue::reference(encoding));
    resources.set("/Encoding", std::move(*encodings));
    return PdfValue::reference(encoding);
}

}  // namespace

PdfValue codePageEncoding(int codePage) {
    const CodePageTable* table = CodePageTable::find(windowsPageOf(codePage));
    PdfValue differences = PdfValue::array({PdfValue::number(128)});
    for (int byte = 128; byte < 256; ++byte) {
        const char16_t unit = table ? table->units()[byte] : 0;
        differences.items.push_back(PdfValue::name("/" + std::string(unit == 0 ? ".notdef" : glyphName(unit))));
    }
    PdfValue dict = PdfValue::dict();
    dict.set("/Differences", std::move(differences));
    dict.set("/Type", PdfValue::name("/Encoding"));
    return dict;
}

bool addOrUpdateAcroformForSig(PdfDocument& doc, PdfValue& catalog, PdfObjectId catalogId, bool invisible,
                               PdfObjectId widget, const PdfAppearance& appearance, PdfUpdate& update,
                               PdfValue& fontRef, LogBase& log) {
    LogContextExitor context(log, "addOrUpdateAcroformForSig");
    const PdfValue* formValue = catalog.find("/AcroForm");
    std::optional<PdfValue> existing = doc.resolveDict(formValue, log);
    // Another edit of the same object must not be undone by writing the form from its loaded form.
    const std::optional<PdfObjectId> sharedId =
        formValue && formValue->isRef() ? std::optional(PdfObjectId{formValue->num, formValue->gen}) : std::nullopt;
    const bool formIsCatalog = existing && sharedId == catalogId;
    if (formIsCatalog) {
        existing = catalog;
    } else if (const PdfWrittenObject* edited = existing && sharedId ? update.find(*sharedId) : nullptr) {
        existing = edited->value;
    }
    PdfValue form = PdfValue::dict();
    std::optional<PdfObjectId> formId;
    if (!existing) {
        const PdfObjectId encoding = update.add(doc, codePageEncoding(appearance.codePage));
        const PdfObjectId helvetica = helveticaFont(doc, PdfValue::reference(encoding), update);
        fontRef = PdfValue::reference(helvetica);
        form.set("/DA", PdfValue::string(std::string(kDefaultAppearance.substr(1, kDefaultAppearance.size() - 2))));
        PdfValue zapf = PdfValue::dict();
        zapf.set("/BaseFont", PdfValue::name("/ZapfDingbats"));
        zapf.set("/Name", PdfValue::name("/ZaDb"));
        zapf.set("/Subtype", PdfValue::name("/Type1"));
        zapf.set("/Type", PdfValue::name("/Font"));
        const PdfObjectId zapfId = update.add(doc, std::move(zapf));
        PdfValue resources = PdfValue::dict();
        PdfValue encodings = PdfValue::dict();
        encodings.set("/PDFDocEncoding", PdfValue::reference(encoding));
        resources.set("/Encoding", std::move(encodings));
        PdfValue fonts = PdfValue::dict();
        fonts.set("/Helv", PdfValue::reference(helvetica));
        fonts.set("/ZaDb", PdfValue::reference(zapfId));
        resources.set("/Font", std::move(fonts));
        if (!invisible) {
            PdfValue xobjects = PdfValue::dict();
            xobjects.set("/DSz", PdfValue::reference(blankXObject(doc, update)));
            resources.set("/XObject", std::move(xobjects));
        }
        form.set("/DR", std::move(resources));
    } else {
        form = std::move(*existing);
        if (formValue->isRef()) formId = PdfObjectId{formValue->num, formValue->gen};
        if (!form.has("/DA")) form.set("/DA", PdfValue::string("/Helv 0 Tf 0 g"));
        std::optional<PdfValue> resources = doc.resolveDict(form.find("/DR"), log);
        if (!resources) resources = PdfValue::dict();
        std::optional<PdfValue> fonts = doc.resolveDict(resources->find("/Font"), log);
        bool changed = false;
        std::optional<PdfValue> reused;
        if (fonts && !appearance.nonAscii) reused = existingFont(*fonts, {"/MyriadPro-Regular", "/Helv"});
        if (reused) {
            fontRef = *reused;
        } else {
            // Non-ASCII text needs a font with the code page's encoding; the fonts of other fields stay.
            std::optional<PdfValue> encoding;
            if (appearance.nonAscii) {
                encoding = PdfValue::reference(update.add(doc, codePageEncoding(appearance.codePage)));
            } else {
                encoding = documentEncoding(doc, *resources, appearance.codePage, update, log);
            }
            if (!encoding) return log.fail("No encoding for the signature's font.");
            fontRef = PdfValue::reference(helveticaFont(doc, *encoding, update));
            if (!fonts) fonts = PdfValue::dict();
            fonts->set(fonts->has("/Helv") ? freeFontName(*fonts) : "/Helv", fontRef);
            resources->set("/Font", std::move(*fonts));
            changed = true;
        }
        if (!invisible) {
            std::optional<PdfValue> xobjects = doc.resolveDict(resources->find("/XObject"), log);
            const PdfValue* blank = xobjects ? xobjects->find("/DSz") : nullptr;
            if (!blank || !isFormXObject(doc, *blank, log)) {
                if (!xobjects) xobjects = PdfValue::dict();
                xobjects->set("/DSz", PdfValue::reference(blankXObject(doc, update)));
                resources->set("/XObject", std::move(*xobjects));
                changed = true;
            }
        }
        if (changed) {
            log.LogInfo("Adding or updating /AcroForm/DR...");
            form.set("/DR", std::move(*resources));
        }
    }
    form.set("/SigFlags", PdfValue::number(3));
    PdfValue fields = PdfValue::array();
    if (const PdfValue* listed = form.find("/Fields")) {
        std::optional<PdfValue> resolved = doc.resolve(*listed, log);
        if (resolved && resolved->isArray()) {
            fields = std::move(*resolved);
        } else if (!listed->isRef()) {
            log.LogData("sbArray", pdfValueText(*listed));
            return pdfParseError(68273, "The form's /Fields is not an array.", log);
        }
    }
    fields.items.push_back(PdfValue::reference(widget));
    form.set("/Fields", std::move(fields));
    if (formIsCatalog) {
        catalog = std::move(form);
    } else if (formId) {
        update.replace(*formId, std::move(form));
    } else {
        catalog.set("/AcroForm", PdfValue::reference(update.add(doc, std::move(form))));
    }
    return true;
}

bool getAcroformFontRefForSig(PdfDocument& doc, const PdfValue& catalog, const PdfAppearance& appearance,
                              PdfUpdate& update, PdfValue& fontRef, LogBase& log) {
    LogContextExitor context(log, "getAcroformFontRefForSig");
    if (!appearance.nonAscii) {
        const std::optional<PdfValue> form = doc.resolveDict(catalog.find("/AcroForm"), log);
        if (!form) return false;
        const std::optional<PdfValue> resources = doc.resolveDict(form->find("/DR"), log);
        const std::optional<PdfValue> fonts = resources ? doc.resolveDict(resources->find("/Font"), log) : std::nullopt;
        if (!fonts) return pdfParseError(63780, "The form's default resources have no /Font dictionary.", log);
        if (std::optional<PdfValue> found =
                existingFont(*fonts, {"/MyriadPro-Regular", "/Helv", "/ArialMT", "/CourierStd"})) {
            fontRef = *found;
            return true;
        }
    }
    fontRef = PdfValue::reference(newEncodedHelvetica(doc, appearance.codePage, update));
    return true;
}

bool examinePageFonts(PdfDocument& doc, const PdfValue& page, LogBase& log) {
    LogContextExitor context(log, "examinePageFonts");
    if (!page.isDict()) return pdfParseError(58200, "The page is not a dictionary.", log);
    const std::optional<PdfValue> resources = doc.resolveDict(page.find("/Resources"), log);
    const std::optional<PdfValue> fonts = resources ? doc.resolveDict(resources->find("/Font"), log) : std::nullopt;
    if (!fonts) return true;
    LogContextExitor fontsContext(log, "font_dictionaries");
    for (const PdfEntry& entry : fonts->entries) {
        const std::optional<PdfValue> font = doc.resolveDict(&entry.value, log);
        if (!font) {
            log.LogData("font", entry.key);
            return pdfParseError(58203, "A font of the page's resources is missing or not a dictionary.", log);
        }
        LogContextExitor fontContext(log, "font");
        for (const PdfEntry& item : font->entries) log.LogDataMax(item.key, pdfValueText(item.value), 200);
    }
    return true;
}

}  // namespace vantrel
