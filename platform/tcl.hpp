// The toolkit layer: every call into Tcl goes through here.
//
// - tk::Obj owns one reference to a Tcl_Obj.
// - tk::call() evaluates one command given as a list of words
//   (Tcl_EvalObjv); data never becomes part of a script.
// - tk::evalConstant() is only for scripts that are literals in our source.
// - tk::defineCommands() registers a table of C++ procedures as Tcl
//   commands. Each row says how many words the command takes; a wrong
//   count is refused in Tcl's own form before the procedure runs, and any
//   exception the procedure throws becomes TCL_ERROR with the exception's
//   message and the error code {SCRIVLET <command>}.
// - tk::createInterpreter() starts Tcl and Tk for the process.
// - A Tcl error surfaces in C++ as tk::TclError.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class Obj {
public:
    Obj() = default;
    // Takes a new reference on an existing object (borrowed or fresh).
    explicit Obj(Tcl_Obj *obj) : obj_(obj) { if (obj_) Tcl_IncrRefCount(obj_); }
    Obj(std::string_view utf8);          // real UTF-8, NUL and non-BMP safe
    Obj(const char *utf8) : Obj(std::string_view(utf8)) {}
    Obj(const std::string &utf8) : Obj(std::string_view(utf8)) {}
    Obj(int value);
    Obj(long value);
    Obj(long long value);
    Obj(double value);
    static Obj list(const std::vector<Obj> &items);

    Obj(const Obj &other) : Obj(other.obj_) {}
    Obj(Obj &&other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    Obj &operator=(Obj other) noexcept { std::swap(obj_, other.obj_); return *this; }
    ~Obj() { if (obj_) Tcl_DecrRefCount(obj_); }

    Tcl_Obj *get() const { return obj_; }
    bool empty() const;                  // null or empty string

    std::string str() const;             // as real UTF-8
    // Tcl's own form of the string, valid while this object lives and is
    // not changed; good as a key, not as text.
    std::string_view tclView() const;
    long long toInt() const;             // throws TclError
    double toDouble() const;
    bool toBool() const;
    std::vector<Obj> elements() const;   // list elements; throws TclError

private:
    Tcl_Obj *obj_ = nullptr;
};

class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one interpreter of this process (tests may replace it).
Tcl_Interp *interp();
void setInterp(Tcl_Interp *interp);

// Gives `owned` to the current interpreter under `key`: it is deleted with
// the interpreter, after the interpreter's commands (which may point at it)
// are gone, or when another object is given under the same key. Returns it.
void keepWithInterpreter(const char *key, void *owned, void (*destroy)(void *owned));
template <typename T>
T &keepWithInterpreter(const char *key, std::unique_ptr<T> owned)
{
    T &kept = *owned;
    keepWithInterpreter(key, owned.release(), [](void *object) { delete static_cast<T *>(object); });
    return kept;
}

// Evaluates one command made of words; returns its result.
Obj call(std::initializer_list<Obj> words);
Obj call(const std::vector<Obj> &words);
// Like call(), but returns the Tcl completion code instead of throwing on
// TCL_BREAK / TCL_CONTINUE / TCL_RETURN; errors still throw.
int callCode(const std::vector<Obj> &words, Obj *result = nullptr);

// Evaluates a script that is a literal in our own source.
Obj evalConstant(const char *script);

// Creates the interpreter with Tcl and Tk initialised and makes it the
// process's interpreter. Errors inside event handlers and timers go to
// stderr as one line each. Throws TclError naming the cause.
Tcl_Interp *createInterpreter(const char *argv0);

// False once the application's main window was destroyed: from then on
// Tk's commands (winfo, update, destroy…) refuse to run.
bool applicationAlive();

// Runs Tk's event loop until the last window is gone.
void runEventLoop();

using Args = std::vector<Obj>;
using Procedure = std::function<Obj(const Args &args)>;

// One row of a command table. The procedure receives the words after the
// name, between minArgs and maxArgs of them (anyCount: no upper limit).
struct Command {
    const char *name;
    Procedure procedure;
    int minArgs = 0;
    int maxArgs = 0;
    const char *usage = "";  // the arguments as "wrong # args" names them
};
inline constexpr int anyCount = -1;

// Registers every row of `table` in the current interpreter.
void defineCommands(const std::vector<Command> &table);

// A command's result that makes Tk stop processing the event further.
Obj breakResult();

// Conversions between real UTF-8 and Tcl's internal form.
std::string toUtf8(const char *tclString, int length);

// Writes one line "scrivlet: <message>" to stderr.
void reportError(std::string_view message);

}  // namespace tk
