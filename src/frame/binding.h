// The rows of a binding table. Conversions are read off the signature of the member that a row names.
//
//     const PythonType gzipType = type<ClsGzip>("Gzip", "Reads and writes .gz files.", {logMembers(), abortMembers()},
//     {
//         action<&ClsGzip::CompressFile>("CompressFile(inPath, outPath)", "Compresses a file into a .gz file."),
//         query<&ClsGzip::ExamineFile>("ExamineFile(path)", "Tells whether the file is gzip."),
//         field<&ClsGzip::Comment>("Comment", "The comment in the gzip header."),
//         property<&ClsGzip::get_Level, &ClsGzip::put_Level>("CompressionLevel", "From 0 to 9."),
//     });
//
//     Python       parameter                         result
//     bool, float  bool, double                      the same
//     int          int, uint32_t, int64_t            the same
//     str          std::string_view                  std::string, std::string_view, or a last parameter std::string&
//     memoryview   ByteView                          DataBuffer, ByteView, or a last parameter DataBuffer&
//     an object    ClsX&, or ClsX* to allow None     Ref<ClsX>; null gives None
//
// A method with an output parameter returns its success, and Python gets the output either way. A row may also name a
// member of a mixin base, or a free function whose first parameter is the object. The header of each class in a
// signature must be included. The object and its object arguments are locked for the call (see Member::withoutLock),
// a method lets other Python threads run meanwhile unless its row is marked brief (Member::brief), and a row of the
// type's own replaces a shared one of the same name.
#pragma once

#include <type_traits>

#include "core/xstring.h"
#include "frame/common_members.h"
#include "frame/member.h"

namespace vantrel {
namespace binding {

/// How values of one native type cross the boundary.
template <class T>
struct Convert;

template <class T, ValueType::Kind kind>
struct ConvertInteger {
    static constexpr ValueType type{kind};
    static T from(const Argument& argument) { return static_cast<T>(argument.integer); }
    static void to(Result& result, T value) {
        result.integer = value;
        result.succeeded = kind == ValueType::Bool ? result.integer != 0 : result.integer >= 0;
    }
};

// clang-format off
template <> struct Convert<bool> : ConvertInteger<bool, ValueType::Bool> {};
template <> struct Convert<int32_t> : ConvertInteger<int32_t, ValueType::Int32> {};
template <> struct Convert<uint32_t> : ConvertInteger<uint32_t, ValueType::Uint32> {};
template <> struct Convert<int64_t> : ConvertInteger<int64_t, ValueType::Int64> {};
template <class T> struct Convert<std::atomic<T>> : Convert<T> {};
template <> struct Convert<void> { static constexpr ValueType type{}; };
// clang-format on

template <>
struct Convert<double> {
    static constexpr ValueType type{ValueType::Float};
    static double from(const Argument& argument) { return argument.real; }
    static void to(Result& result, double value) { result.real = value; }
};

template <>
struct Convert<ByteView> {
    static constexpr ValueType type{ValueType::Bytes};
    static ByteView from(const Argument& argument) { return {argument.bytes.data, argument.bytes.size}; }
    static void to(Result& result, ByteView value) { result.bytes.assign(value); }
};

template <>
struct Convert<DataBuffer> {
    static constexpr ValueType type{ValueType::Bytes};
    static DataBuffer from(const Argument& argument) { return DataBuffer(Convert<ByteView>::from(argument)); }
    static void to(Result& result, DataBuffer value) { result.bytes = std::move(value); }
};

template <>
struct Convert<std::string_view> {
    static constexpr ValueType type{ValueType::Text};
    static std::string_view from(const Argument& argument) { return asText(Convert<ByteView>::from(argument)); }
    static void to(Result& result, std::string_view value) { result.text = value; }
};

template <>
struct Convert<std::string> {
    static constexpr ValueType type{ValueType::Text};
    static std::string from(const Argument& argument) { return std::string(Convert<std::string_view>::from(argument)); }
    static void to(Result& result, std::string value) { result.text = std::move(value); }
};

/// For a field that holds a password.
template <>
struct Convert<XBurnAfterUsing> : Convert<std::string_view> {
    static XBurnAfterUsing from(const Argument& argument) {
        return XBurnAfterUsing(Convert<std::string_view>::from(argument));
    }
};

template <std::derived_from<ClsBase> Class>
struct Convert<Class> {
    static constexpr ValueType type{ValueType::Object, &typeid(Class)};
    static Class& from(const Argument& argument) { return static_cast<Class&>(*argument.object); }
};

template <class Class>
struct Convert<Class*> {
    static constexpr ValueType type{ValueType::ObjectOrNone, &typeid(Class)};
    static Class* from(const Argument& argument) { return static_cast<Class*>(argument.object); }
};

template <class Class>
struct Convert<Ref<Class>> {
    static constexpr ValueType type{ValueType::ObjectOrNone, &typeid(Class)};
    static void to(Result& result, Ref<Class> value) {
        result.succeeded = static_cast<bool>(value);
        result.object = std::move(value);
    }
};

template <class T>
using ConvertFor = Convert<std::remove_cvref_t<T>>;

/// A mixin stands beside ClsBase, not below it, so only a run-time cast finds it.
template <class Owner>
Owner& as(ClsBase& self) {
    if constexpr (std::is_base_of_v<ClsBase, Owner>) {
        return static_cast<Owner&>(self);
    } else {
        return dynamic_cast<Owner&>(self);
    }
}

template <class T>
constexpr bool kIsOutput = std::is_same_v<T, std::string&> || std::is_same_v<T, DataBuffer&>;

template <class Returned, class Owner, class... Parameters>
struct Signature {
    static constexpr bool hasOutput = (kIsOutput<Parameters> || ...);
    static constexpr size_t inputCount = sizeof...(Parameters) - hasOutput;
    static_assert(inputCount <= Member::kMaxParameters);

    static constexpr ValueType types[] = {ConvertFor<Parameters>::type..., ConvertFor<Returned>::type};
    static constexpr std::span<const ValueType> parameters{types, inputCount};
    static constexpr ValueType result = types[inputCount];

    template <auto function>
    static void call(ClsBase& self, const Argument* arguments, Result& result) {
        result.succeeded = true;
        const auto invoke = [&]<size_t... index>(std::index_sequence<index...>)->Returned {
            if constexpr (std::is_member_function_pointer_v<decltype(function)>) {
                return (as<Owner>(self).*function)(pass<Parameters>(arguments + index, result)...);
            } else {
                return function(as<Owner>(self), pass<Parameters>(arguments + index, result)...);
            }
        };
        if constexpr (std::is_void_v<Returned>) {
            invoke(std::index_sequence_for<Parameters...>());
        } else {
            ConvertFor<Returned>::to(result, invoke(std::index_sequence_for<Parameters...>()));
        }
    }

    template <class Parameter>
    static decltype(auto) pass(const Argument* argument, Result& result) {
        if constexpr (std::is_same_v<Parameter, std::string&>) {
            return (result.text);
        } else if constexpr (std::is_same_v<Parameter, DataBuffer&>) {
            return (result.bytes);
        } else {
            return ConvertFor<Parameter>::from(*argument);
        }
    }
};

// clang-format off
template <class R, class Owner, class... P> Signature<R, Owner, P...> signatureOf(R (Owner::*)(P...));
template <class R, class Owner, class... P> Signature<R, Owner, P...> signatureOf(R (Owner::*)(P...) const);
template <class R, class Owner, class... P> Signature<R, Owner, P...> signatureOf(R (*)(Owner&, P...));
template <class T, class Owner> Owner ownerOf(T Owner::*);
// clang-format on

template <auto function>
using SignatureOf = decltype(signatureOf(function));

template <auto first, auto... rest>
struct Field {
    static auto& in(ClsBase& self) { return ((as<decltype(ownerOf(first))>(self).*first).*....*rest); }

    using Value = ConvertFor<decltype(in(std::declval<ClsBase&>()))>;

    static void get(ClsBase& self, const Argument*, Result& result) { Value::to(result, in(self)); }
    static void set(ClsBase& self, const Argument* value, Result&) { in(self) = Value::from(*value); }
};

}  // namespace binding

/// A method that leaves LastMethodSuccess alone: its result is an answer, a number or nothing.
template <auto function>
Member query(std::string_view signature, std::string_view summary) {
    using Signature = binding::SignatureOf<function>;
    return {signature, summary, Signature::template call<function>, nullptr, Signature::parameters, Signature::result};
}

/// A method that sets LastMethodSuccess. It has failed when it returns false, null or a negative number.
template <auto function>
Member action(std::string_view signature, std::string_view summary) {
    Member member = query<function>(signature, summary);
    member.recordsSuccess = true;
    return member;
}

/// A property that is read through a getter and cannot be set.
template <auto getter>
Member property(std::string_view name, std::string_view summary) {
    return query<getter>(name, summary);
}

template <auto getter, auto setter>
Member property(std::string_view name, std::string_view summary) {
    Member member = query<getter>(name, summary);
    member.set = binding::SignatureOf<setter>::template call<setter>;
    member.parameters = binding::SignatureOf<setter>::parameters;
    return member;
}

/// A property that is a data member, or a member of one: field<&ClsGzip::header, &GzipHeader::comment>.
template <auto... path>
Member field(std::string_view name, std::string_view summary) {
    using Field = binding::Field<path...>;
    return {name, summary, Field::get, Field::set, {&Field::Value::type, 1}, Field::Value::type};
}

template <auto... path>
Member readOnlyField(std::string_view name, std::string_view summary) {
    using Field = binding::Field<path...>;
    return {name, summary, Field::get, nullptr, {}, Field::Value::type};
}

/// Adds a type to the module. Every type has LastMethodSuccess; `groups` are the further members it shares with others.
template <class Class>
PythonType type(std::string_view name, std::string_view summary, std::initializer_list<Members> groups,
                std::initializer_list<Member> ownMembers) {
    return {name, summary, typeid(Class), []() -> Ref<ClsBase> { return makeRef<Class>(); }, groups, ownMembers};
}

}  // namespace vantrel
