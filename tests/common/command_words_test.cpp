/*
 * Checks the command-word helpers against fixed tables. CommandText must render each word to
 * exactly the expected tab-and-CRLF text, and TCommandWord's accessors must decode a few words
 * into the expected command and kind flags. Each failing expectation prints the word in hex so its
 * row can be found in the table.
 */
#include <gtest/gtest.h>

#include <array>

#include "command_words.h"

// The expected strings hold their trailing spaces and tabs verbatim, so any change in spacing or
// line ends in CommandText fails here; fromLatin1 turns each byte into one character for the
// comparison.
TEST(CommandText, RendersEveryBlock) {
  struct Case {
    uint32_t word;
    const char* text;
  } cases[] = {
      {0x00000000, "\t\tMBDAT_BINARY \r\n"},
      {0x4080806E, "\tMBSYS_COMMON\r\n\tMBTAR_DIRECTORY [MBCMD_READ ]\r\n\tMBDAT_TEXT \r\n"},
      {0x21800000, "\tMBFLG_TEST \tMBDAT_BINARY \r\n"},
      {0x40400007, "\tMBSYS_COMMON\r\n\tMBTAR_FILE [7]\r\n\tMBDAT_BINARY \r\n"},
      {0x40C0E065, "\tMBSYS_COMMON\r\n\tMBTAR_DIRECTORY MBTAR_FILE [MBCMD_SELECT ]\r\n"
                   "\tMBDAT_TEXT MBDAT_ENUM MBDAT_PARTIAL \r\n"},
      {0x41C0D000, "\tMBFLG_TEST MBSYS_COMMON\r\n\tMBTAR_DIRECTORY MBTAR_FILE [0]\r\n\tMBDAT_TEXT MBDAT_ENUM "
                   "MBDAT_COMPLETE \r\n"},
      {0x80800034, "\tMBSYS_HOST\r\n\tMBTAR_PROJECT [52 ]\r\n\tMBDAT_BINARY \r\n"},
      {0x80800032, "\tMBSYS_HOST\r\n\tMBTAR_PROJECT [MBDAT_SAVE  ]\r\n\tMBDAT_BINARY \r\n"},
      {0xC0408033, "\tMBSYS_HOST\r\nERROR\r\nMBSYS_COMMON\r\n\tMBTAR_FILE [MBCMD_OPEN ]\r\n\tMBDAT_TEXT \r\nERROR"},
      {0x80008033, "\tMBSYS_HOST\r\nERROR\r\n\tMBDAT_TEXT \r\n"},
      {0xC0C08033, "\tMBSYS_HOST\r\n\tMBTAR_PROJECT [MBDAT_LOAD  ]\r\nMBSYS_COMMON\r\n\tMBTAR_DIRECTORY MBTAR_FILE [MBCMD_OPEN ]\r\n"
                   "\tMBDAT_TEXT \r\nERROR"},
      {0x20808034, "\t\tMBDAT_TEXT \r\n"},
      {0x40C00068, "\tMBSYS_COMMON\r\n\tMBTAR_DIRECTORY MBTAR_FILE [MBCMD_UNSELALL ]\r\n\tMBDAT_BINARY \r\n"},
      {0x4000000A, "\tMBSYS_COMMON\r\n\t[10]\r\n\tMBDAT_BINARY \r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandText(c.word), QString::fromLatin1(c.text)) << std::hex << c.word;
}

// The named words are the numbers the objects have always exchanged, and
// the decoder reads them as the kinds expect; 0x0A keeps no name in the trace.
TEST(CommandWords, NamedWordsAndTheirDecoding) {
  // Pins each named constant to its number at compile time, so a renumbered name stops the build
  // instead of quietly changing what is exchanged.
  static_assert(MBWORD_READ_FOLDER == 0x4080806Eu && MBWORD_FOLDER_SHOWN == 0x40808061u &&
                MBWORD_READ_FILE == 0x4040806Eu && MBWORD_SELECT_ITEM == 0x40C08065u &&
                MBWORD_UNSELECT_ITEM == 0x40C08066u && MBWORD_ALL_ITEMS == 0x40C0D000u &&
                MBWORD_SOME_ITEMS == 0x40C0E000u && MBTAR_DIRECTORY_BIT == 0x00800000u &&
                MBTAR_FILE_BIT == 0x00400000u && MBMASK_ROUTING == 0xFFFF0000u);
  struct Case {
    uint32_t word;
    uint32_t command;
    bool probe, text, list, partial, complete, directory, file, selectsOrReads;
  } cases[] = {
      {0x4080806E, MBCMD_READ, false, true, false, false, false, true, false, true},
      {0x41C0D000, 0, true, true, true, false, true, true, true, true},
      {0x40C0E065, MBCMD_SELECT, false, true, true, true, false, true, true, true},
      {0x2080800A, MBCMD_TEXT_LINE, false, true, false, false, false, true, false, false},
      {0x40400071, MBCMD_COPY, false, false, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    const TCommandWord w(c.word);
    EXPECT_EQ(w.Command(), c.command) << std::hex << c.word;
    // The eight predicates are packed into arrays, so a mismatch prints the whole set of flags for
    // that word beside the expected set.
    EXPECT_EQ((std::array<bool, 8>{w.IsProbe(), w.IsText(), w.IsList(), w.IsPartial(), w.IsComplete(),
                                   w.ToDirectory(), w.ToFile(), w.SelectsOrReads()}),
              (std::array<bool, 8>{c.probe, c.text, c.list, c.partial, c.complete, c.directory, c.file,
                                   c.selectsOrReads}))
        << std::hex << c.word;
  }
  // A command without a name gives an empty string rather than a null pointer, which EXPECT_STREQ
  // would report as different.
  EXPECT_STREQ(CommandName(MBCMD_TEXT_LINE), "");
}
