#pragma once

#include <cstdint>

#include <QString>

// Command words: 32-bit values objects (and add-on modules) pass along their
// relations. Bytes, most significant first: system (with the test flag),
// target, data form, command.

constexpr uint32_t MBSYS_HOST = 0x80000000u;
constexpr uint32_t MBSYS_COMMON = 0x40000000u;
// The third system: the rendering knows no name for it; the web module's words.
constexpr uint32_t MBSYS_THIRD = 0x20000000u;
constexpr uint32_t MBFLG_TEST = 0x01000000u;

// The four bytes of a word. A receive or send mask keeps system and target.
constexpr uint32_t MBMASK_SYSTEM = 0xFF000000u;
constexpr uint32_t MBMASK_TARGET = 0x00FF0000u;
constexpr uint32_t MBMASK_DATA = 0x0000FF00u;
constexpr uint32_t MBMASK_COMMAND = 0x000000FFu;
constexpr uint32_t MBMASK_ROUTING = MBMASK_SYSTEM | MBMASK_TARGET;

constexpr uint32_t MBTAR_PROJECT = 0x80800000u;
constexpr uint32_t MBTAR_DIRECTORY = 0x40800000u;
constexpr uint32_t MBTAR_FILE = 0x40400000u;
// The target bits alone, without the system they come with above.
constexpr uint32_t MBTAR_DIRECTORY_BIT = MBTAR_DIRECTORY & MBMASK_TARGET;
constexpr uint32_t MBTAR_FILE_BIT = MBTAR_FILE & MBMASK_TARGET;

constexpr uint32_t MBDAT_TEXT = 0x8000u;
constexpr uint32_t MBDAT_BINARY = 0x0000u;
constexpr uint32_t MBDAT_ENUM = 0x4000u;
constexpr uint32_t MBDAT_PARTIAL = 0x2000u;
constexpr uint32_t MBDAT_COMPLETE = 0x1000u;

// Host-system commands under MBTAR_PROJECT.
constexpr uint32_t MBDAT_SAVE = 0x32u;
constexpr uint32_t MBDAT_LOAD = 0x33u;

// A line of text to show or log (the web module's status text); the
// rendering knows no name for it.
constexpr uint32_t MBCMD_TEXT_LINE = 0x0Au;
constexpr uint32_t MBCMD_INITIALIZE = 0x32u;
constexpr uint32_t MBCMD_OPEN = 0x33u;
constexpr uint32_t MBCMD_UPDATE = 0x34u;
constexpr uint32_t MBCMD_CLOSE = 0x35u;
constexpr uint32_t MBCMD_UP = 0x3Cu;
constexpr uint32_t MBCMD_DOWN = 0x3Du;
constexpr uint32_t MBCMD_UP_LARGE = 0x3Eu;
constexpr uint32_t MBCMD_DOWN_LARGE = 0x3Fu;
constexpr uint32_t MBCMD_FIRST = 0x47u;
constexpr uint32_t MBCMD_PREVIOUS = 0x48u;
constexpr uint32_t MBCMD_STOP = 0x49u;
constexpr uint32_t MBCMD_SLOW = 0x4Au;
constexpr uint32_t MBCMD_PLAY = 0x4Bu;
constexpr uint32_t MBCMD_FAST = 0x4Cu;
constexpr uint32_t MBCMD_FORWARD = 0x4Du;
constexpr uint32_t MBCMD_LAST = 0x4Eu;
constexpr uint32_t MBCMD_DETAILS = 0x51u;
constexpr uint32_t MBCMD_OPTION = 0x52u;
constexpr uint32_t MBCMD_DEVICE = 0x53u;
constexpr uint32_t MBCMD_EXECUTE = 0x5Eu;
constexpr uint32_t MBCMD_RETRY = 0x5Fu;
constexpr uint32_t MBCMD_TERMINATE = 0x60u;
constexpr uint32_t MBCMD_NOTICE = 0x61u;
constexpr uint32_t MBCMD_SELECT = 0x65u;
constexpr uint32_t MBCMD_UNSELECT = 0x66u;
constexpr uint32_t MBCMD_SELALL = 0x67u;
constexpr uint32_t MBCMD_UNSELALL = 0x68u;
constexpr uint32_t MBCMD_READ = 0x6Eu;
constexpr uint32_t MBCMD_WRITE = 0x6Fu;
constexpr uint32_t MBCMD_DELETE = 0x70u;
constexpr uint32_t MBCMD_COPY = 0x71u;
constexpr uint32_t MBCMD_CUT = 0x72u;
constexpr uint32_t MBCMD_PASTE = 0x73u;

// The words the shell panes and the thumbnail sheet pass among themselves,
// each with a text payload: folders and files as paths, lists as lines.
constexpr uint32_t MBWORD_READ_FOLDER = MBSYS_COMMON | MBTAR_DIRECTORY | MBDAT_TEXT | MBCMD_READ;
constexpr uint32_t MBWORD_FOLDER_SHOWN = MBSYS_COMMON | MBTAR_DIRECTORY | MBDAT_TEXT | MBCMD_NOTICE;
constexpr uint32_t MBWORD_READ_FILE = MBSYS_COMMON | MBTAR_FILE | MBDAT_TEXT | MBCMD_READ;
constexpr uint32_t MBWORD_SELECT_ITEM = MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBCMD_SELECT;
constexpr uint32_t MBWORD_UNSELECT_ITEM = MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBCMD_UNSELECT;
constexpr uint32_t MBWORD_ALL_ITEMS = MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM | MBDAT_COMPLETE;
constexpr uint32_t MBWORD_SOME_ITEMS = MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM | MBDAT_PARTIAL;

// A received word taken apart; the kinds read words through it rather than
// masking bits by hand.
class TCommandWord {
public:
  constexpr explicit TCommandWord(uint32_t word) : FWord(word) {}
  constexpr uint32_t Word() const { return FWord; }
  constexpr uint32_t Command() const { return FWord & MBMASK_COMMAND; }
  // Every one of the bits / any of them.
  constexpr bool Has(uint32_t bits) const { return (FWord & bits) == bits; }
  constexpr bool HasAny(uint32_t bits) const { return (FWord & bits) != 0; }
  // A probe asks whether the word would be taken; it carries no payload.
  constexpr bool IsProbe() const { return HasAny(MBFLG_TEST); }
  constexpr bool IsText() const { return HasAny(MBDAT_TEXT); }
  constexpr bool IsList() const { return HasAny(MBDAT_ENUM); }
  constexpr bool IsPartial() const { return HasAny(MBDAT_PARTIAL); }
  constexpr bool IsComplete() const { return HasAny(MBDAT_COMPLETE); }
  constexpr bool ToDirectory() const { return HasAny(MBTAR_DIRECTORY_BIT); }
  constexpr bool ToFile() const { return HasAny(MBTAR_FILE_BIT); }
  // Reads a folder or a file, changes the selection, or carries only data:
  // what a pane of folders and files may be asked.
  constexpr bool SelectsOrReads() const {
    const uint32_t c = Command();
    return c == 0 || c == MBCMD_SELECT || c == MBCMD_UNSELECT || c == MBCMD_SELALL || c == MBCMD_UNSELALL ||
           c == MBCMD_READ;
  }

private:
  uint32_t FWord;
};

// The name of a command byte ("MBCMD_READ"), empty for a value without one.
const char* CommandName(uint32_t commandByte);

// The readable rendering of a word used by the command trace.
QString CommandText(uint32_t word);
