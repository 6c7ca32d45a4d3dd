#include "frame/python/types.h"

#include <array>
#include <deque>
#include <typeindex>
#include <unordered_map>

#include "frame/python/calls.h"

namespace vantrel::python {
namespace {

/// A type object together with everything that it points to.
struct BoundType {
    PyTypeObject object{PyVarObject_HEAD_INIT(nullptr, 0)};
    const PythonType::Table* table = nullptr;
    std::vector<const Member*> methods;
    std::vector<PyMethodDef> methodDefinitions;
    std::vector<PyGetSetDef> propertyDefinitions;
    std::deque<std::string> names;
};

struct Registry {
    std::deque<BoundType> types;
    std::unordered_map<std::type_index, BoundType*> byNativeClass;
    std::unordered_map<PyTypeObject*, BoundType*> byTypeObject;
};

// Like static type objects, these outlive the interpreter.
Registry& registry = *std::make_unique<Registry>().release();

// CPython tells a C function nothing about the method it was called as, so the n-th method of every type gets a
// function of its own, which looks up the n-th row of the instance's table.
constexpr size_t kMaxMethods = 256;

template <size_t index>
PyObject* callMethodAt(PyObject* self, PyObject* const* arguments, Py_ssize_t count) {
    const Instance& instance = asInstance(self);
    return callMethod(*instance.native, *instance.methods[index], {arguments, static_cast<size_t>(count)});
}

constexpr auto kMethodEntries = []<size_t... index>(std::index_sequence<index...>) {
    return std::array{callMethodAt<index>...};
}
(std::make_index_sequence<kMaxMethods>());

PyObject* getter(PyObject* self, void* member) {
    return getProperty(*asInstance(self).native, *static_cast<const Member*>(member));
}

int setter(PyObject* self, PyObject* value, void* member) {
    return setProperty(*asInstance(self).native, *static_cast<const Member*>(member), value) ? 0 : -1;
}

PyObject* makeInstance(PyTypeObject* type, const BoundType& bound, Ref<ClsBase> object) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self) {
        asInstance(self).native = object.release();
        asInstance(self).methods = bound.methods.data();
    }
    return self;
}

PyObject* construct(PyTypeObject* type, PyObject* arguments, PyObject* keywords) {
    PyTypeObject* ours = type;  // `type` may be a subclass written in Python
    while (!registry.byTypeObject.contains(ours)) ours = ours->tp_base;
    const BoundType& bound = *registry.byTypeObject[ours];
    // A setting passed here would be dropped without a word, so the object would not be what the caller asked for.
    const bool hasArguments = arguments && PyTuple_GET_SIZE(arguments) > 0;
    if (hasArguments || (keywords && PyDict_GET_SIZE(keywords) > 0)) {
        PyErr_Format(PyExc_TypeError, "%s() takes no arguments; set its properties after creating it",
                     bound.object.tp_name);
        return nullptr;
    }
    try {
        return makeInstance(type, bound, bound.table->create());
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

void destroy(PyObject* self) {
    ClsBase* native = std::exchange(asInstance(self).native, nullptr);
    if (native && native->checkObjectValidity()) {
        if (native->waitsForPeersWhenFreed()) {
            // Closing a connection may wait for the peer for as long as the read timeout.
            PyThreadState* const thread = PyEval_SaveThread();
            native->decRefCount();
            PyEval_RestoreThread(thread);
        } else {
            native->decRefCount();
        }
    }
    Py_TYPE(self)->tp_free(self);
}

// CPython reads a signature for inspect.signature() off the start of a docstring written "name(...)\n--\n\n".
std::string methodDocstring(const Member& method) {
    std::string doc(method.name());
    doc += "($self";
    const std::vector<std::string_view> names = method.parameterNames();
    for (const std::string_view name : names) (doc += ", ") += name;
    doc += names.empty() ? ")" : ", /)";
    return (doc += "\n--\n\n") += method.summary;
}

std::string typeDocstring(const PythonType::Table& table) {
    return std::string(table.name) + "()\n--\n\n" + std::string(table.summary);
}

void defineMembers(BoundType& bound) {
    for (const Member& member : bound.table->members) {
        const char* name = bound.names.emplace_back(member.name()).c_str();
        if (member.isMethod()) {
            const char* doc = bound.names.emplace_back(methodDocstring(member)).c_str();
            const auto entry = reinterpret_cast<void (*)()>(kMethodEntries.at(bound.methods.size()));
            bound.methodDefinitions.push_back({name, reinterpret_cast<PyCFunction>(entry), METH_FASTCALL, doc});
            bound.methods.push_back(&member);
        } else {
            const char* doc = bound.names.emplace_back(member.summary).c_str();
            void* closure = const_cast<Member*>(&member);
            bound.propertyDefinitions.push_back({name, getter, member.set ? setter : nullptr, doc, closure});
        }
    }
    // Each list ends in an empty entry.
    bound.methodDefinitions.emplace_back();
    bound.propertyDefinitions.emplace_back();
    bound.object.tp_methods = bound.methodDefinitions.data();
    bound.object.tp_getset = bound.propertyDefinitions.data();
}

BoundType& defineType(const PythonType::Table& table) {
    BoundType& bound = registry.types.emplace_back();
    bound.table = &table;
    bound.object.tp_name = bound.names.emplace_back("vantrel2." + std::string(table.name)).c_str();
    bound.object.tp_basicsize = sizeof(Instance);
    bound.object.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    bound.object.tp_doc = bound.names.emplace_back(typeDocstring(table)).c_str();
    bound.object.tp_new = construct;
    bound.object.tp_dealloc = destroy;
    defineMembers(bound);
    registry.byNativeClass[table.nativeClass] = &bound;
    registry.byTypeObject[&bound.object] = &bound;
    return bound;
}

}  // namespace

bool addTypes(PyObject* module) {
    for (const PythonType::Table* table : PythonType::all()) {
        PyTypeObject* type = &defineType(*table).object;
        if (PyType_Ready(type) < 0) return false;
        const std::string name(table->name);
        if (PyObject_SetAttrString(module, name.c_str(), reinterpret_cast<PyObject*>(type)) < 0) return false;
    }
    return true;
}

PyTypeObject* typeFor(const std::type_info& nativeClass) {
    return &registry.byNativeClass.at(nativeClass)->object;
}

bool isInstance(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    while (type && !registry.byTypeObject.contains(type)) type = type->tp_base;
    return type != nullptr;
}

PyObject* wrap(Ref<ClsBase> object) {
    if (!object) Py_RETURN_NONE;
    const ClsBase& native = *object;
    BoundType& bound = *registry.byNativeClass.at(typeid(native));
    return makeInstance(&bound.object, bound, std::move(object));
}

}  // namespace vantrel::python
