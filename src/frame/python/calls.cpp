#include "frame/python/calls.h"

#include <new>

#include "frame/object_locks.h"
#include "frame/python/conversion.h"

namespace vantrel::python {
namespace {

/// One entry into native code, and the objects that must be locked for it.
class NativeCall {
public:
    NativeCall(ClsBase& self, const Member& member, Member::Function function, const Argument* arguments)
        : self_(self), member_(member), function_(function), arguments_(arguments) {
        if (!member.locks) return;
        objects_[objectCount_++] = &self;
        for (size_t i = 0; arguments && i < member.parameters.size(); ++i) {
            if (member.parameters[i].nativeClass && arguments[i].object) objects_[objectCount_++] = arguments[i].object;
        }
    }

    /// Lets other Python threads run meanwhile. The objects' locks are given up before the interpreter's is taken
    /// back, so no thread ever waits for that one while it holds another.
    void runReleasingInterpreter(Result& result) {
        PyThreadState* const thread = PyEval_SaveThread();
        run(result, ObjectLocks::Wait::Yes);
        PyEval_RestoreThread(thread);
    }

    /// Keeps the interpreter lock unless the object is busy: its running method may be waiting for a Python thread.
    void runBriefly(Result& result) {
        if (!run(result, ObjectLocks::Wait::No)) runReleasingInterpreter(result);
    }

private:
    bool run(Result& result, ObjectLocks::Wait wait) noexcept {
        const ObjectLocks locks({objects_, objectCount_}, wait);
        if (!locks.held()) return false;
        try {
            function_(self_, arguments_, result);
        } catch (const std::bad_alloc&) {
            fail(result, "Memory allocation failed.");
        } catch (const std::exception& error) {
            fail(result, error.what());
        }
        return true;
    }

    void fail(Result& result, std::string_view reason) noexcept {
        result = {};
        if (member_.result.kind == ValueType::Int32 || member_.result.kind == ValueType::Int64) result.integer = -1;
        try {
            self_.log().LogError(reason);
            self_.log().LogError("Failed.");
        } catch (const std::bad_alloc&) {
            // The result alone has to tell.
        }
    }

    ClsBase& self_;
    const Member& member_;
    Member::Function function_;
    const Argument* arguments_;
    const ClsBase* objects_[ObjectLocks::kMaxObjects];
    size_t objectCount_ = 0;
};

bool convertAll(std::span<PyObject* const> given, const Member& method, Arguments& converted) {
    if (given.size() != method.parameters.size()) {
        PyErr_Format(PyExc_TypeError, "%s takes exactly %zu argument%s (%zu given)", method.signature.data(),
                     method.parameters.size(), method.parameters.size() == 1 ? "" : "s", given.size());
        return false;
    }
    try {
        for (size_t i = 0; i < given.size(); ++i) {
            if (!converted.addForMethod(given[i], method.parameters[i])) return false;
        }
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return true;
}

// A large text is written into the memory that this thread's last text result let go of, which spares the system
// mapping fresh pages for each call. Beyond this size the memory goes back at once.
constexpr size_t kLargestSpareText = 4 << 20;

std::string& spareText() {
    thread_local std::string spare;
    return spare;
}

PyObject* convertResult(Result& result, ValueType type) {
    PyObject* value = toPython(result, type);
    if (type.kind == ValueType::Text && result.text.capacity() <= kLargestSpareText) {
        result.text.clear();
        result.text.swap(spareText());
    }
    return value;
}

}  // namespace

PyObject* callMethod(ClsBase& self, const Member& method, std::span<PyObject* const> arguments) {
    if (method.recordsSuccess) self.LastMethodSuccess.store(false, std::memory_order_relaxed);
    Arguments converted;
    Result result;
    if (method.result.kind == ValueType::Text) result.text.swap(spareText());
    const bool callable = convertAll(arguments, method, converted);
    if (callable) {
        NativeCall call(self, method, method.call, converted.values());
        if (method.keepsInterpreter) {
            call.runBriefly(result);
        } else {
            call.runReleasingInterpreter(result);
        }
    }
    converted.release();
    if (!callable) return nullptr;
    if (method.recordsSuccess) self.LastMethodSuccess.store(result.succeeded, std::memory_order_relaxed);
    return convertResult(result, method.result);
}

PyObject* getProperty(ClsBase& self, const Member& property) {
    Result result;
    NativeCall(self, property, property.call, nullptr).runBriefly(result);
    return toPython(result, property.result);
}

bool setProperty(ClsBase& self, const Member& property, PyObject* value) {
    Arguments converted;
    bool settable = false;
    try {
        settable = converted.addForSetter(value, property.parameters.front());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    }
    Result unused;
    if (settable) NativeCall(self, property, property.set, converted.values()).runBriefly(unused);
    converted.release();
    return settable;
}

}  // namespace vantrel::python
