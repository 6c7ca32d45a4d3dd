/*
 * Builds constant curve objects from a table of text rows, finds them by name or OID, and reads
 * and writes points. The objects are made together on first use, in the order of the rows, and the
 * lookup by name relies on that order to get from a row to its curve. loadEccPoint looks at the
 * encoding alone, so a point from outside has to pass contains before it is used in arithmetic.
 */
#include "crypto/pubkey/ecc/ecc_curve.h"

#include <algorithm>
#include <array>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "crypto/pubkey/ecc/ecc_engine.h"

namespace vantrel {
namespace {

// The first byte of an encoded point (X9.62 4.3.6).
constexpr uint8_t kUncompressed = 4;
constexpr uint8_t kHybridEven = 6;
constexpr uint8_t kHybridOdd = 7;

struct CurveRow {
    std::string_view name;
    std::string_view oid;
    std::string_view ppkType;
    std::array<std::string_view, 4> aliases;
    std::string_view fragment;  // any name that contains it means this curve
    std::string_view p, a, b, order, gx, gy, seed;

    bool isNamed(std::string_view lowerCase) const {
        // Alias slots that a row does not fill are empty and would match an empty name.
        if (lowerCase.empty()) return false;
        if (!fragment.empty() && lowerCase.find(fragment) != std::string_view::npos) return true;
        return lowerCase == name || std::find(aliases.begin(), aliases.end(), lowerCase) != aliases.end();
    }
};

constexpr CurveRow kCurveRows[] = {
#include "crypto/pubkey/ecc/curves.inc"
};

_vnEccCurve curveOf(const CurveRow& row) {
    const auto number = [](std::string_view hex) { return mp_read_radix(hex, 16); };
    // The width of the seed comes from its hex text, so leading zero bytes survive: 40 digits give
    // 20 bytes.
    _vnEccCurve curve{
        .name = row.name,
        .oid = row.oid,
        .ppkType = row.ppkType,
        .p = number(row.p),
        .a = number(row.a),
        .b = number(row.b),
        .order = number(row.order),
        .base = {number(row.gx), number(row.gy)},
        .seed = number(row.seed).toBytes(row.seed.size() / 2),
    };
    curve.fieldBytes = curve.p.byteCount();
    // Comes last because the engine is built from the numbers set above.
    curve.engine = EccEngine::create(curve);
    return curve;
}

std::nullopt_t rejectPoint(ByteView encoded, LogBase& log) {
    log.LogDataHex("eccPoint", encoded);
    log.LogError("Invalid ANSI X9.63 ECC point.");
    return std::nullopt;
}

}  // namespace

std::optional<_vnEccPoint> _vnEccPoint::loadEccPoint(ByteView encoded, LogBase& log) {
    LogContextExitor context(log, "loadEccPoint");
    if (encoded.empty()) return log.fail("dbX963 is empty.");
    // A point is one byte and two coordinates of equal length, so its length is odd. An even
    // length with a zero in front means the extra byte of a BIT STRING: 66 bytes become 65 for a
    // 256-bit curve.
    const ByteView bytes = encoded.subspan(encoded.size() % 2 == 0 && encoded[0] == 0 ? 1 : 0);
    if (bytes.size() % 2 == 0) return rejectPoint(encoded, log);
    if (bytes[0] != kUncompressed && bytes[0] != kHybridEven && bytes[0] != kHybridOdd) {
        log.LogError("First byte of ECC point is invalid.");
        return rejectPoint(encoded, log);
    }
    const size_t half = bytes.size() / 2;
    // A lone first byte passes the tests above but holds no coordinates.
    if (half == 0) return rejectPoint(encoded, log);
    return _vnEccPoint{mp_int::fromBytes(bytes.subspan(1, half)), mp_int::fromBytes(bytes.last(half))};
}

DataBuffer _vnEccPoint::exportEccPoint(size_t fieldBytes) const {
    DataBuffer encoded;
    encoded.appendChar(kUncompressed);
    // Padding to the field size keeps the split in the middle when a coordinate has leading zeros.
    // A P-521 point takes 1 + 66 + 66 = 133 bytes.
    encoded.append(x.toBytes(fieldBytes));
    encoded.append(y.toBytes(fieldBytes));
    return encoded;
}

// Never destroyed, since a background thread may still be signing when the process ends.
std::span<const _vnEccCurve> _vnEccCurve::all() {
    // A local static is initialised once even when several threads arrive together, and the vector
    // never changes afterwards, so pointers into it stay valid.
    static const auto* const curves = [] {
        auto made = std::make_unique<std::vector<_vnEccCurve>>();
        for (const CurveRow& row : kCurveRows) made->push_back(curveOf(row));
        return made.release();
    }();
    return *curves;
}

const _vnEccCurve* _vnEccCurve::loadCurveByName(std::string_view name, LogBase& log) {
    LogContextExitor context(log, "loadCurveByName");
    if (log.verbose()) log.LogData("name", name);
    const std::string lowerCase = lowerAscii(trimmed(name));
    for (size_t i = 0; i < std::size(kCurveRows); ++i) {
        // Row i and curve i belong together because all() converts the rows in order.
        if (kCurveRows[i].isNamed(lowerCase)) return &all()[i];
    }
    if (const _vnEccCurve* const curve = loadCurveByOid(name, log)) return curve;
    return log.fail("Unsupported ECC curve..");
}

const _vnEccCurve* _vnEccCurve::loadCurveByOid(std::string_view oid, LogBase& log) {
    LogContextExitor context(log, "loadCurveByOid");
    if (log.verbose()) log.LogData("oid", oid);
    for (const _vnEccCurve& curve : all()) {
        if (curve.oid == oid) return &curve;
    }
    return log.fail("Unsupported ECDSA curve.");
}

bool _vnEccCurve::contains(const _vnEccPoint& point) const {
    // The range comes first: x + p would satisfy the equation modulo p just as x does.
    return point.x < p && point.y < p && engine->satisfiesEquation(point);
}

}  // namespace vantrel
