// What a row of a binding table amounts to: a description of a member and the functions that reach it. Nothing here
// depends on Python, so the tables compile without it and also yield the type stubs.
#pragma once

#include <span>
#include <typeinfo>
#include <vector>

#include "frame/cls_base.h"

namespace vantrel {

struct ValueType {
    enum Kind : uint8_t { None, Bool, Int32, Uint32, Int64, Float, Text, Bytes, Object, ObjectOrNone };

    Kind kind = None;
    const std::type_info* nativeClass = nullptr;  ///< of an object
};

/// A converted argument. Text and bytes are borrowed for the call.
union Argument {
    int64_t integer;
    double real;
    ClsBase* object;
    struct {
        const uint8_t* data;
        size_t size;
    } bytes;
};

struct Result {
    bool succeeded = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    DataBuffer bytes;
    Ref<ClsBase> object;
};

struct Member {
    using Function = void (*)(ClsBase& self, const Argument* arguments, Result& result);

    static constexpr size_t kMaxParameters = 16;

    /// For a member that must work while another thread is inside a method, and so sees to its own safety.
    Member withoutLock() const {
        Member member = *this;
        member.locks = false;
        return member;
    }

    /// For a method that only works on memory and ends quickly. It keeps the interpreter lock for the call, as a
    /// property does, unless the object is busy; so it must not call back into Python.
    Member brief() const {
        Member member = *this;
        member.keepsInterpreter = true;
        return member;
    }

    bool isMethod() const { return signature.ends_with(')'); }
    std::string_view name() const { return signature.substr(0, signature.find('(')); }
    /// The names between the parentheses of a method's signature.
    std::vector<std::string_view> parameterNames() const;

    std::string_view signature;  ///< "Name(first, second)" for a method, "Name" for a property
    std::string_view summary;
    Function call;           ///< the method, or the property's getter
    Function set = nullptr;  ///< the property's setter
    std::span<const ValueType> parameters;
    ValueType result;
    bool recordsSuccess = false;
    bool locks = true;
    bool keepsInterpreter = false;
};

using Members = std::vector<Member>;

/// One type of the module. Constructing it is what adds it to the module.
class PythonType {
public:
    using Factory = Ref<ClsBase> (*)();

    PythonType(std::string_view name, std::string_view summary, const std::type_info& nativeClass, Factory create,
               std::initializer_list<Members> groups, std::initializer_list<Member> ownMembers);
    PythonType(const PythonType&) = delete;

    struct Table {
        std::string_view name, summary;
        const std::type_info& nativeClass;
        Factory create;
        Members members;
    };

    /// All types, ordered by name. Never destroyed: threads may be inside a method when the process exits.
    static const std::vector<const Table*>& all();
};

}  // namespace vantrel
