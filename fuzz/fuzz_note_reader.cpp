// Fuzzes the note reader with whole files: the bytes as they come, and the
// bytes decoded as the program decodes them. A result or a NoteFormatError
// are the only answers; anything else is a crash. A body that was read must
// also read back the same once written again.
#include "storage/list_notation.hpp"
#include "storage/note_format.hpp"

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds, const char *what)
{
    if (holds) return;
    std::fprintf(stderr, "fuzz_note_reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    // Tcl's encodings read Windows-1252 files.
    Tcl_FindExecutable((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    try {
        parseNoteText(bytes);
    } catch (const NoteFormatError &) {
    }

    const std::string text = decodeNoteBytes(bytes);
    NoteFile note;
    try {
        note = parseNoteText(text);
    } catch (const NoteFormatError &) {
        return 0;
    }
    const NoteDocument &document = note.document;
    if (note.hasStyle)
        check(parseStyleRuns(formatStyleRuns(document.runs)) == document.runs, "style runs changed on rewriting");
    if (note.hasImages)
        check(parsePictureList(formatPictureList(document.pictures)) == document.pictures,
              "picture list changed on rewriting");
    const auto alone = readImagesSection(text);
    check(alone.has_value() == note.hasImages && (!alone || *alone == document.pictures),
          "the images section read alone differs");
    return 0;
}
