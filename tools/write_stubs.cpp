// Writes vantrel2.pyi from the binding tables, and fails the build when a row does not match the member it names.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>

#include "frame/member.h"

namespace vantrel {
namespace {

// Maps a native class to its Python name by searching the binding tables. ClsBase stands for any
// object. A class without a table throws, so a stub cannot name a type that it never defines.
std::string className(const std::type_info& nativeClass) {
    if (nativeClass == typeid(ClsBase)) return "object";
    for (const PythonType::Table* table : PythonType::all()) {
        if (table->nativeClass == nativeClass) return std::string(table->name);
    }
    throw std::runtime_error(std::string("no table binds ") + nativeClass.name());
}

std::string annotation(ValueType type) {
    switch (type.kind) {
        case ValueType::None: return "None";
        case ValueType::Bool: return "bool";
        case ValueType::Float: return "float";
        case ValueType::Text: return "str";
        case ValueType::Bytes: return "memoryview";
        case ValueType::Object: return className(*type.nativeClass);
        case ValueType::ObjectOrNone: return className(*type.nativeClass) + " | None";
        default: return "int";
    }
}

std::vector<std::string_view> parameterNames(const Member& method) {
    static const std::set<std::string_view> kReserved = {"and",    "as",     "async", "class",  "def",  "del",
                                                         "from",   "global", "if",    "import", "in",   "is",
                                                         "lambda", "not",    "or",    "pass",   "self", "with"};
    const std::vector<std::string_view> names = method.parameterNames();
    for (const std::string_view name : names) {
        if (kReserved.contains(name)) throw std::runtime_error(std::string(name) + " is a reserved word in Python");
    }
    // The names come from the signature and the types from the parameters list. writeMethod
    // indexes both with one counter, so their lengths have to agree before it starts.
    if (names.size() != method.parameters.size()) throw std::runtime_error("the member has other parameters");
    return names;
}

std::string docstring(std::string_view summary) {
    std::string quoted = R"(""")";
    for (const char c : summary) {
        // Without the backslash, a summary that ends in a quote would run into the closing three,
        // and a backslash would start an escape.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + R"(""")";
}

void writeMethod(std::ostream& out, const Member& method) {
    out << "    def " << method.name() << "(self";
    const std::vector<std::string_view> names = parameterNames(method);
    for (size_t i = 0; i < names.size(); ++i) out << ", " << names[i] << ": " << annotation(method.parameters[i]);
    // The slash makes the parameters positional only. Two of them give, for example, (self, a:
    // int, b: str, /) -> None. The docstring that follows is the whole body.
    out << (names.empty() ? "" : ", /") << ") -> " << annotation(method.result) << ":\n";
    out << "        " << docstring(method.summary) << "\n";
}

void writeProperty(std::ostream& out, const Member& property) {
    // A property with a setter becomes a plain annotated attribute. One without becomes a
    // @property, so that a type checker rejects assignment to it.
    if (property.set) {
        out << "    " << property.name() << ": " << annotation(property.result) << "\n";
        out << "    " << docstring(property.summary) << "\n";
    } else {
        out << "    @property\n    def " << property.name() << "(self) -> " << annotation(property.result) << ":\n";
        out << "        " << docstring(property.summary) << "\n";
    }
}

void writeType(std::ostream& out, const PythonType::Table& table) {
    out << "\nclass " << table.name << ":\n    " << docstring(table.summary) << "\n\n";
    std::set<std::string_view> seen;
    for (const Member& member : table.members) {
        try {
            // Methods and properties share one set, since a second definition of a name in a
            // Python class would replace the first.
            if (!seen.insert(member.name()).second) throw std::runtime_error("listed twice");
            member.isMethod() ? writeMethod(out, member) : writeProperty(out, member);
        } catch (const std::runtime_error& error) {
            // Adds the class and signature to the message, as the helpers that throw know only the
            // detail.
            throw std::runtime_error(std::string(table.name) + "." + std::string(member.signature) + ": " +
                                     error.what());
        }
    }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_stubs OUTPUT\n";
        return 2;
    }
    try {
        std::ofstream out(argv[1]);
        out << "# The types of vantrel2. Generated from the binding tables.\n";
        for (const auto* table : vantrel::PythonType::all()) vantrel::writeType(out, *table);
        // The stream remembers an earlier error, so this also catches a file that could not be
        // opened.
        return out.flush() ? 0 : 1;
    } catch (const std::runtime_error& error) {
        std::cerr << "error: " << error.what() << "\n";
        // The tables before the bad row are already written. Removing the file keeps a later build
        // step from taking it for a finished one. The stream is closed by now, as it belongs to
        // the try block.
        std::remove(argv[1]);
        return 1;
    }
}
