/*
 * Carries calls between C++ and one Tcl interpreter, in both directions, and converts text at the
 * border. Going out, call() and callCode() evaluate words held as Obj, and a Tcl error is rethrown
 * as TclError with the interpreter's result as its text. Coming in, Tcl runs runCommand, which
 * checks the word count, calls the registered procedure and turns its result or exception back
 * into Tcl's form. Both directions share theInterp, so createInterpreter or setInterp has to run
 * before anything is evaluated, defined or kept.
 */
#include "platform/tcl.hpp"

#include "platform/tcl_library.hpp"

#include <tk.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace tk {
namespace {

Tcl_Interp *theInterp = nullptr;

// Looked up on first use and held for the life of the process, so conversions don't repeat the
// search by name.
Tcl_Encoding utf8Encoding()
{
    static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

// Plain ASCII without NUL needs no conversion in either direction.
bool isPlainAscii(const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // NUL counts as not plain because Tcl's internal form stores it as the two bytes C0 80, so
        // the two forms differ there.
        if (c == 0 || c >= 0x80) return false;
    }
    return true;
}

[[noreturn]] void throwInterpError(Tcl_Interp *interp)
{
    // Takes its own reference on the result, so the text stays valid whatever the interpreter's
    // result becomes.
    Obj message(Tcl_GetObjResult(interp));
    throw TclError(message.str());
}

// A heap copy of one table row, owned by the Tcl command made from it and freed by deleteCommand.
struct CommandData {
    Command command;
};

int runCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
try {
    const Command &command = static_cast<CommandData *>(clientData)->command;
    // objc counts the command name too: for "name a b" it is 3 and count is 2.
    const int count = objc - 1;
    if (count < command.minArgs || (command.maxArgs != anyCount && count > command.maxArgs)) {
        Tcl_WrongNumArgs(interp, 1, objv, command.usage && *command.usage ? command.usage : nullptr);
        return TCL_ERROR;
    }
    std::vector<Obj> args;
    args.reserve(objc > 0 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) args.emplace_back(objv[i]);
    Obj result = command.procedure(args);
    // A procedure that returns a default-constructed Obj gives the command an empty result instead
    // of one left by an earlier call.
    if (result.get()) Tcl_SetObjResult(interp, result.get());
    else Tcl_ResetResult(interp);
    return TCL_OK;
} catch (const std::exception &error) {
    // Exceptions have to end here, since the caller is Tcl's C code, which cannot pass them on.
    Tcl_SetObjResult(interp, Obj(std::string_view(error.what())).get());
    Tcl_SetErrorCode(interp, "SCRIVLET", static_cast<CommandData *>(clientData)->command.name, nullptr);
    return TCL_ERROR;
} catch (...) {
    Tcl_SetObjResult(interp, Obj("unknown C++ exception").get());
    Tcl_SetErrorCode(interp, "SCRIVLET", static_cast<CommandData *>(clientData)->command.name, nullptr);
    return TCL_ERROR;
}

// The background-error handler: one line on stderr for every error that
// an event handler or a timer leaves behind.
int reportBackgroundError(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc >= 2) reportError(Obj(objv[1]).str());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Tcl calls this when the command is deleted, redefined, or goes with its interpreter.
void deleteCommand(ClientData clientData)
{
    delete static_cast<CommandData *>(clientData);
}

// Pairs an untyped object with the function that knows its real type, since Tcl hands back only
// one pointer.
struct KeptObject {
    void *object;
    void (*destroy)(void *);
};

void deleteKeptObject(ClientData clientData, Tcl_Interp *)
{
    // The unique_ptr frees the record itself, after destroy has freed the object it points to.
    std::unique_ptr<KeptObject> kept(static_cast<KeptObject *>(clientData));
    kept->destroy(kept->object);
}

}  // namespace

Obj::Obj(std::string_view utf8)
{
    if (isPlainAscii(utf8.data(), utf8.size())) {
        obj_ = Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
    } else {
        // Real UTF-8 may hold NUL bytes and 4-byte sequences; Tcl's own
        // encoder turns them into its internal form.
        Tcl_DString converted;
        Tcl_ExternalToUtfDString(utf8Encoding(), utf8.data(), static_cast<int>(utf8.size()),
                                 &converted);
        obj_ = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
        Tcl_DStringFree(&converted);
    }
    // A new Tcl object starts with a count of zero; this makes it one, which the destructor gives
    // back.
    Tcl_IncrRefCount(obj_);
}

// The numeric constructors delegate to the Tcl_Obj pointer constructor, which takes the reference.
Obj::Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
Obj::Obj(long value) : Obj(Tcl_NewLongObj(value)) {}
Obj::Obj(long long value) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {}
Obj::Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

Obj Obj::list(const std::vector<Obj> &items)
{
    Obj result(Tcl_NewListObj(0, nullptr));
    for (const Obj &item : items) Tcl_ListObjAppendElement(nullptr, result.get(), item.get());
    return result;
}

bool Obj::empty() const
{
    if (!obj_) return true;
    int length = 0;
    Tcl_GetStringFromObj(obj_, &length);
    return length == 0;
}

std::string_view Obj::tclView() const
{
    if (!obj_) return {};
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(obj_, &length);
    return {bytes, static_cast<size_t>(length)};
}

std::string Obj::str() const
{
    if (!obj_) return {};
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(obj_, &length);
    return toUtf8(bytes, length);
}

// The length is in bytes of Tcl's form, so C0 80 counts as two and comes out as a single NUL.
std::string toUtf8(const char *bytes, int length)
{
    if (isPlainAscii(bytes, static_cast<size_t>(length))) return std::string(bytes, length);
    Tcl_DString converted;
    Tcl_UtfToExternalDString(utf8Encoding(), bytes, length, &converted);
    std::string result(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
    Tcl_DStringFree(&converted);
    return result;
}

// Given the interpreter, Tcl leaves its reason there, such as: expected integer but got "abc".
// That becomes the TclError's text.
long long Obj::toInt() const
{
    Tcl_WideInt value = 0;
    if (!obj_ || Tcl_GetWideIntFromObj(theInterp, obj_, &value) != TCL_OK)
        throwInterpError(theInterp);
    return value;
}

double Obj::toDouble() const
{
    double value = 0;
    if (!obj_ || Tcl_GetDoubleFromObj(theInterp, obj_, &value) != TCL_OK)
        throwInterpError(theInterp);
    return value;
}

bool Obj::toBool() const
{
    int value = 0;
    if (!obj_ || Tcl_GetBooleanFromObj(theInterp, obj_, &value) != TCL_OK)
        throwInterpError(theInterp);
    return value != 0;
}

std::vector<Obj> Obj::elements() const
{
    int count = 0;
    Tcl_Obj **items = nullptr;
    if (!obj_) return {};
    if (Tcl_ListObjGetElements(theInterp, obj_, &count, &items) != TCL_OK)
        throwInterpError(theInterp);
    std::vector<Obj> result;
    result.reserve(count);
    // The array belongs to the list's internal form, so each element gets its own reference and
    // outlives a change to the list.
    for (int i = 0; i < count; ++i) result.emplace_back(items[i]);
    return result;
}

Tcl_Interp *interp() { return theInterp; }
void setInterp(Tcl_Interp *interp) { theInterp = interp; }

bool applicationAlive() { return theInterp && Tk_MainWindow(theInterp) != nullptr; }

// Up to 16 words use the stack array; a seventeenth moves them all to the heap. Evaluation is in
// the global scope, even when a Tcl procedure is running further up.
int callCode(const std::vector<Obj> &words, Obj *result)
{
    constexpr size_t kStackWords = 16;
    Tcl_Obj *stackWords[kStackWords];
    std::vector<Tcl_Obj *> heapWords;
    Tcl_Obj **objv = stackWords;
    if (words.size() > kStackWords) {
        heapWords.resize(words.size());
        objv = heapWords.data();
    }
    for (size_t i = 0; i < words.size(); ++i) objv[i] = words[i].get();
    // `words` holds a reference on every word for the duration of the call.
    int code = Tcl_EvalObjv(theInterp, static_cast<int>(words.size()), objv, TCL_EVAL_GLOBAL);
    if (code == TCL_ERROR) throwInterpError(theInterp);
    if (result) *result = Obj(Tcl_GetObjResult(theInterp));
    return code;
}

Obj call(const std::vector<Obj> &words)
{
    Obj result;
    callCode(words, &result);
    return result;
}

Obj call(std::initializer_list<Obj> words)
{
    return call(std::vector<Obj>(words));
}

Obj evalConstant(const char *script)
{
    if (Tcl_EvalEx(theInterp, script, -1, TCL_EVAL_GLOBAL) == TCL_ERROR)
        throwInterpError(theInterp);
    return Obj(Tcl_GetObjResult(theInterp));
}

// Replacing an object destroys the earlier one before the new one is stored, so the two must not
// depend on each other.
void keepWithInterpreter(const char *key, void *owned, void (*destroy)(void *owned))
{
    auto kept = std::make_unique<KeptObject>(KeptObject{owned, destroy});
    // Tcl would forget an earlier object under the key without deleting it.
    if (Tcl_GetAssocData(theInterp, key, nullptr)) Tcl_DeleteAssocData(theInterp, key);
    Tcl_SetAssocData(theInterp, key, deleteKeptObject, kept.release());
}

void defineCommands(const std::vector<Command> &table)
{
    for (const Command &command : table) {
        auto data = std::make_unique<CommandData>(CommandData{command});
        // Tcl now owns the record. Registering a name again replaces the command and frees the
        // earlier record through deleteCommand.
        Tcl_CreateObjCommand(theInterp, command.name, runCommand, data.release(), deleteCommand);
    }
}

void runEventLoop() { Tk_MainLoop(); }

Tcl_Interp *createInterpreter(const char *argv0)
{
    Tcl_FindExecutable(argv0);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Set before the steps below, because evalConstant works on theInterp, not on the local
    // pointer.
    setInterp(interp);
    platform::pointTclAtProgramLibrary(interp);
    if (Tcl_Init(interp) != TCL_OK)
        throw TclError("cannot initialise Tcl: " + Obj(Tcl_GetObjResult(interp)).str());
    platform::settleSystemEncoding(interp);
    if (Tk_Init(interp) != TCL_OK)
        throw TclError("cannot initialise Tk: " + Obj(Tcl_GetObjResult(interp)).str());
    Tcl_CreateObjCommand(interp, "scrivletReportError", reportBackgroundError, nullptr, nullptr);
    // Tcl appends the message and an options dictionary to this handler's name, which is why
    // reportBackgroundError reads objv[1].
    evalConstant("interp bgerror {} scrivletReportError");
    return interp;
}

Obj breakResult() { return Obj("break"); }

// For example, a message of "a", line feed, "b", tab is written as "scrivlet: a b\x09" and a line
// end. Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole.
void reportError(std::string_view message)
{
    std::string line = "scrivlet: ";
    line.append(message);
    // One line per failure: fold any line ends inside the message, and
    // show other control characters (from a note's text or a file name) as
    // \xNN rather than let them act on the terminal.
    std::string shown;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') shown.push_back(' ');
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else shown.push_back(c);
    }
    line = std::move(shown);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tk
