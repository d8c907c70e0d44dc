/*
 * Runs the converter end to end against fake files and a fake console, and pins down its output,
 * its messages and its exit codes. Each run follows one path: a FakeFileSystem is filled with the
 * inputs, runConvertTool takes the arguments and that fake, and the result is read from the
 * ToolOutcome (exitCode, messages) and from the fake itself (files, standardOutput). A fake used
 * for several runs keeps what earlier ones left in it, so the order of runs within a test matters.
 * An OUT filled with "old" beforehand shows whether a refused run touched it. Messages compared
 * whole also fail on a surplus line.
 */
#include "front/convert_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/tool_runs.h"

namespace warblet {
namespace {

// A tune as people find them, and what it becomes.
const char kFoundRtttl[] =
    "The Entertainer:d=4,o=5,b=140:8d,8d#,8e,c6,8e,c6,8e,2c.6,8c6,8d6,8d#6,"
    "8e6,8c6,8d6,e6,8b,d6,2c6,p,8d,8d#,8e,c6,8e,c6,8e,2c.6,8p,8a,8g,8f#,8a,"
    "8c6,e6,8d6,8c6,8a,2d6\n";
// RTTTL's octave 5 becomes the suffix 2 and octave 6 the suffix 4: 8d is 8D2 and c6 is 4C4. A
// sharp moves in front of the letter (8d# is 8#D2), a rest p becomes "-", and a note without a
// duration takes the header's d=4. Each 2c.6 has turned into the pair 2C4 4C4. The line breaks
// belong to the expected text, because the output is compared whole.
const char kFoundAsWarblet[] =
    "TEMPO=140\n"
    "8D2 8#D2 8E2 4C4 8E2 4C4 8E2 2C4 4C4 8C4 8D4 8#D4 8E4 8C4 8D4 4E4 8B2\n"
    "4D4 2C4 4- 8D2 8#D2 8E2 4C4 8E2 4C4 8E2 2C4 4C4 8- 8A2 8G2 8#F2 8A2 8C4\n"
    "4E4 8D4 8C4 8A2 2D4\n";

TEST(ConvertCommandTest, ReadsAFoundRtttlTuneAndReportsItsDottedHalves) {
  FakeFileSystem files;
  files.addFile("entertainer.rtttl", kFoundRtttl);
  const ToolOutcome run =
      runConvertTool({"entertainer.rtttl", "entertainer.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(files.files["entertainer.txt"], kFoundAsWarblet);
  // Both reports end in this text, which starts with the quote that closes the written notes. A
  // half lasts 16 thirty-seconds and its dot adds 8, which makes 24; the pair 2C4 4C4 gives the
  // same 16 + 8.
  const std::string why =
      "' instead (a dotted half lasts 24 thirty-seconds, which no Warblet "
      "note does: two notes keep the length, and the second starts its tone "
      "anew)\n";
  // Columns count from 1. The name and controls take 30 characters and the seven notes before the
  // first 2c.6, with their commas, take 22, so it stands at column 53. The text is quoted as the
  // tune has it, not with its defaults filled in.
  EXPECT_EQ(run.messages,
            "entertainer.rtttl:1:53: '2c.6': wrote '2C4 4C4" + why +
                "entertainer.rtttl:1:120: '2c.6': wrote '2C4 4C4" + why);
}

TEST(ConvertCommandTest, WritesAWarbletTuneAsRtttl) {
  FakeFileSystem files;
  files.addFile("songs/ode-to-joy.txt",
                "TEMPO=140\n"
                "4E2 4E2 4F2 4G2 4G2 4F2 4E2 4D2\n"
                "4C2 4C2 4D2 4E2 4.E2 8D2 2D2\n");
  // OUT is standard output and has no name to lend, so the tune is named after IN, without its
  // folder and extension: "songs/ode-to-joy.txt" gives "ode-to-joy".
  const ToolOutcome run = runConvertTool({"songs/ode-to-joy.txt", "-"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(files.standardOutput,
            "ode-to-joy:d=4,o=5,b=140:e,e,f,g,g,f,e,d,c,c,d,e,e,16e,8d,2d\n");
  EXPECT_EQ(run.messages,
            "songs/ode-to-joy.txt:3:17: '4.E2': wrote '4e5,16e5' instead (no "
            "RTTTL note lasts 10 thirty-seconds: two notes keep the length, "
            "and the second starts anew)\n");
}

TEST(ConvertCommandTest, ReadsStandardInputAndNamesTheTuneAfterOut) {
  FakeFileSystem files;
  files.standardInput = "TEMPO=100 8C2 8D2";
  // With standard input as IN the name comes from OUT. Both notes are eighths in octave 5, so d=8
  // and o=5 go into the header and the notes shrink to bare letters.
  EXPECT_EQ(runConvertTool({"-", "march.rtttl"}, files).exitCode, kExitSuccess);
  EXPECT_EQ(files.files["march.rtttl"], "march:d=8,o=5,b=100:c,d\n");

  FakeFileSystem both;
  // The three bytes in front are UTF-8's byte order mark, which must not become part of the name
  // or hide that this is RTTTL. The header gives neither o nor b, so RTTTL's defaults of octave 6
  // and 63 beats a minute apply, hence C4 and TEMPO=63.
  both.standardInput = std::string("\xEF\xBB\xBF") + "x:d=8:c";
  EXPECT_EQ(runConvertTool({"-", "-"}, both).exitCode, kExitSuccess);
  EXPECT_EQ(both.standardOutput, "TEMPO=63\n8C4\n");

  FakeFileSystem named;
  named.standardInput = "4C";
  // Neither side has a name here, so the tune is called "tune". A Warblet tune without TEMPO is
  // written at b=156, and a note without an octave suffix is in RTTTL's octave 4.
  EXPECT_EQ(runConvertTool({"-", "-"}, named).exitCode, kExitSuccess);
  EXPECT_EQ(named.standardOutput, "tune:d=4,o=4,b=156:c\n");
}

TEST(ConvertCommandTest, StrictRefusesEveryApproximationAndWritesNothing) {
  FakeFileSystem files;
  files.addFile("in.rtttl", kFoundRtttl);
  files.addFile("out.txt", "old");
  // OUT exists already and holds "old", so the run has to find out that it must refuse before it
  // replaces anything. The two approximations counted below are the two dotted halves, and each is
  // still reported at its place.
  const ToolOutcome run =
      runConvertTool({"--strict", "in.rtttl", "out.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(files.files["out.txt"], "old");
  EXPECT_NE(run.messages.find("in.rtttl:1:53: '2c.6'"), std::string::npos);
  EXPECT_NE(run.messages.find(
                "warblet-convert: 2 approximations and --strict: nothing "
                "written\n"),
            std::string::npos);

  // Exact tunes pass.
  files.addFile("exact.txt", "TEMPO=90 4C2 8.D2 16-");
  // --strict may also follow the file names. The dotted eighth 8.D2 has an exact RTTTL equal, 8d.,
  // unlike the dotted quarter 4.E2 in the ode, so a dot alone does not make a tune inexact.
  EXPECT_EQ(
      runConvertTool({"exact.txt", "out.rtttl", "--strict"}, files).exitCode,
      kExitSuccess);
  EXPECT_EQ(files.files["out.rtttl"], "exact:d=4,o=5,b=90:c,8d.,16p\n");
}

TEST(ConvertCommandTest, UnconvertibleTunesLeaveOutAsItWas) {
  struct Case {
    const char* from;
    const char* tune;
    const char* message;
  };
  // RTTTL that does not read is RTTTL only where --from says so (by its
  // form alone it is Warblet's notation).
  const Case cases[] = {
      {"rtttl", "x:d=4,o=5,b=63:\n4e,\n9e",
       "in:3:1: '9e': a duration is 1, 2, 4, 8, 16 or 32\n"
       "warblet-convert: nothing written\n"},
      {"warblet", "TEMPO=0 4C",
       "in:1:1: 'TEMPO=0': a tempo of 0 gives every note no time at all, "
       "which RTTTL cannot say\n"
       "warblet-convert: nothing written\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("in", c.tune);
    files.addFile("out", "old");
    const ToolOutcome run =
        runConvertTool({"--from", c.from, "in", "out"}, files);
    EXPECT_EQ(run.exitCode, kExitFailure) << c.tune;
    EXPECT_EQ(run.messages, c.message) << c.tune;
    EXPECT_EQ(files.files["out"], "old") << c.tune;
  }
}

// A tune published in Warblet's notation with RTTTL's form is converted to
// RTTTL, after one line that says why it is not RTTTL itself.
TEST(ConvertCommandTest, APublishedWarbletTuneIsReadAsWarblet) {
  FakeFileSystem files;
  files.addFile("pride.txt", "U2 - Pride:Tempo=112:8b, 4b, 4b, 8#c1, 4e2");
  const ToolOutcome run = runConvertTool({"pride.txt", "pride.rtttl"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  // Only the first line is compared, so later reports about the tune's notes do not matter here.
  // If there were no line end, find would give npos, npos + 1 wraps to 0, and the comparison would
  // fail against an empty string. What rules RTTTL out is 8#c1: the sharp stands before the
  // letter, as in Warblet's notation.
  EXPECT_EQ(run.messages.substr(0, run.messages.find('\n') + 1),
            "read as Warblet's notation: pride.txt:1:34: '8#c1': not an RTTTL "
            "note: a note is [duration]letter[#][.][octave][.], the letter a "
            "to g, h or p\n");
  // The name comes from the file pride.txt, not from the title "U2 - Pride" inside the text.
  EXPECT_EQ(files.files["pride.rtttl"].substr(0, 6), "pride:");
  // By its own rule an RTTTL tune converts to Warblet's notation, silently.
  files.addFile("beep.rtttl", "Beep:d=8,o=5,b=160:c,e");
  const ToolOutcome beep = runConvertTool({"beep.rtttl", "beep.txt"}, files);
  EXPECT_EQ(beep.exitCode, kExitSuccess);
  EXPECT_EQ(beep.messages, "");
  EXPECT_EQ(files.files["beep.txt"], "TEMPO=160\n8C2 8E2\n");
}

// A reason that repeats is told in full three times, then counted with its
// places on one line; each reason keeps its own count, in the order the
// reasons first came, and the places are the tokens' own.
TEST(ConvertCommandTest, RepeatedReportsAreSummarised) {
  FakeFileSystem files;
  // Seven plain letters with a dot take d=4 and share one reason, and the two dotted
  // thirty-seconds share another. The line breaks inside the tune make the places differ in line
  // as well as column.
  files.addFile("in.rtttl",
                "x:d=4,o=5,q=1,b=100:e.,f.,g.,\na.,32c.,b.,\nc.,d.,32e.\n");
  const ToolOutcome run = runConvertTool({"in.rtttl", "out.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  // A dotted quarter is 8 + 4 = 12 thirty-seconds, so it is kept exactly as a quarter and an
  // eighth, such as 4E2 8E2.
  const std::string quarter =
      "instead (a dotted quarter lasts 12 thirty-seconds, which no Warblet "
      "note does: two notes keep the length, and the second starts its tone "
      "anew)\n";
  // Here the length itself changes: 1 + 0.5 = 1.5 thirty-seconds cannot be made up from Warblet
  // notes, so a sixteenth, which lasts 2, takes its place.
  const std::string thirtySecond =
      "instead (a dotted thirty-second lasts 1.5 thirty-seconds, which no "
      "Warblet note or run of notes does; the nearest, 2, is written)\n";
  // Of the seven dotted quarters, e., f. and g. are told in full and a., b., c. and d. are left
  // for the summary: 7 - 3 = 4, at 2:1, 2:9, 3:1 and 3:4. The summary refers to the last one told
  // in full, at 1:27. The two thirty-seconds stay below the limit and get no summary, and the
  // unknown control q=1 is a reason of its own.
  EXPECT_EQ(run.messages,
            "in.rtttl:1:11: 'q=1': wrote nothing instead (Warblet knows no "
            "such control; it is ignored)\n"
            "in.rtttl:1:21: 'e.': wrote '4E2 8E2' " +
                quarter + "in.rtttl:1:24: 'f.': wrote '4F2 8F2' " + quarter +
                "in.rtttl:1:27: 'g.': wrote '4G2 8G2' " + quarter +
                "in.rtttl:2:4: '32c.': wrote '16C2' " + thirtySecond +
                "in.rtttl:3:7: '32e.': wrote '16E2' " + thirtySecond +
                "in.rtttl: and 4 more like the one at 1:27: 2:1, 2:9, 3:1, "
                "3:4\n");
}

TEST(ConvertCommandTest, FromForcesTheNotation) {
  FakeFileSystem files;
  files.addFile("tune", "x:d=8:c");
  // By its form this text would be read as RTTTL. Forced to Warblet's notation it is one single
  // wrong note, which comes out as a short rest, and the run still succeeds.
  EXPECT_EQ(runConvertTool({"--from", "warblet", "tune", "-"}, files).exitCode,
            kExitSuccess);
  EXPECT_EQ(files.standardOutput, "tune:d=32,o=6,b=156:p\n");  // a wrong note

  files.addFile("plain", "4C 8D");
  // The value of --from is accepted in capitals and after an equals sign. Without any colon the
  // text cannot be RTTTL, and a forced notation does not fall back to the other one.
  const ToolOutcome run =
      runConvertTool({"--from=RTTTL", "plain", "out"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "plain:1:1: not RTTTL: no ':' ends a name or controls section\n"
            "warblet-convert: nothing written\n");
  // OUT did not exist before the run; the count also catches an empty file left behind.
  EXPECT_EQ(files.files.count("out"), 0u);
}

TEST(ConvertCommandTest, TheOctaveOffsetAppliesBothWays) {
  FakeFileSystem files;
  files.addFile("old.rtttl", "x:d=4,o=5,b=100:a,a6");
  // The offset is added on the way to Warblet's notation: a takes o=5 and lands in octave 4, which
  // has no suffix, and a6 lands in octave 5, written with the suffix 2.
  EXPECT_EQ(runConvertTool({"--octave-offset", "-1", "old.rtttl", "-"}, files)
                .exitCode,
            kExitSuccess);
  EXPECT_EQ(files.standardOutput, "TEMPO=100\n4A 4A2\n");

  FakeFileSystem back;
  back.addFile("a.txt", "TEMPO=100 4A 4A 4A2");
  // On the way to RTTTL the same value is taken off again: octave 4 less -1 is 5 and octave 5 less
  // -1 is 6. Giving one offset in both directions therefore brings the notes back to where they
  // were.
  EXPECT_EQ(runConvertTool({"--octave-offset=-1", "a.txt", "-"}, back).exitCode,
            kExitSuccess);
  EXPECT_EQ(back.standardOutput, "a:d=4,o=5,b=100:a,a,a6\n");
}

TEST(ConvertCommandTest, UnreadableInputAndUnwritableOutputFail) {
  // This fake serves four runs, each stopped by a different reading problem: a missing file, a
  // folder, a locked file and a failing standard input. The last check on "out" covers them all.
  FakeFileSystem files;
  EXPECT_EQ(
      runConvertTool({"missing", "out"}, files).messages,
      "warblet-convert: cannot read \"missing\": No such file or directory\n");
  files.directories.insert("folder");
  EXPECT_EQ(runConvertTool({"folder", "out"}, files).messages,
            "warblet-convert: cannot read \"folder\": it is a directory\n");
  files.addFile("locked", "4C");
  files.unreadable.insert("locked");
  EXPECT_EQ(runConvertTool({"locked", "out"}, files).exitCode, kExitFailure);
  files.standardInputFails = true;
  EXPECT_EQ(
      runConvertTool({"-", "out"}, files).messages,
      "warblet-convert: cannot read standard input: Input/output error\n");
  EXPECT_TRUE(files.files.count("out") == 0);

  FakeFileSystem unwritable;
  unwritable.addFile("in", "4C");
  unwritable.addFile("out", "old");
  unwritable.unwritable.insert("out");
  // Both outputs are made to fail at once. The first run writes to the file and so reports only
  // the file's problem; the second, with "-" as OUT, meets the broken standard output.
  unwritable.standardOutputFails = true;
  EXPECT_EQ(runConvertTool({"in", "out"}, unwritable).messages,
            "warblet-convert: cannot write \"out\": Permission denied\n");
  EXPECT_EQ(unwritable.files["out"], "old");
  EXPECT_EQ(runConvertTool({"in", "-"}, unwritable).messages,
            "warblet-convert: cannot write standard output: Broken pipe\n");

  FakeFileSystem failing;
  failing.addFile("in", "4C 8D 8E");
  // The input starts with a note that would convert by itself. A read error partway through has to
  // stop the run, or a shortened tune would replace OUT as if it were the whole one.
  failing.readErrorAt["in"] = 3;
  failing.addFile("out", "old");
  const ToolOutcome run = runConvertTool({"in", "out"}, failing);
  EXPECT_EQ(run.exitCode, kExitFailure);
  // 35 is the length of the expected beginning; the reason that follows it is left open.
  EXPECT_EQ(run.messages.substr(0, 35),
            "warblet-convert: cannot read \"in\": ");
  EXPECT_EQ(failing.files["out"], "old");
}

// A text whose reading drops most of it is converted as it reads, after one
// line that says what was dropped.
TEST(ConvertCommandTest, SaysWhatTheReadingDrops) {
  FakeFileSystem files;
  // The length is given because the literal holds a NUL, at which a string built from the bare
  // literal would end. "TEMPO=100 4A" is 12 bytes, so the NUL is byte 13 of 19, and the six bytes
  // after it are dropped.
  files.addFile("tune.txt", std::string("TEMPO=100 4A\0 8B 8C", 19));
  const ToolOutcome run = runConvertTool({"tune.txt", "-"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(run.messages,
            "warblet-convert: warning: \"tune.txt\": a NUL ends the text at "
            "byte 13 of 19\n");
  EXPECT_EQ(files.standardOutput, "tune:d=4,o=4,b=100:a\n");
}

// -q and --quiet: the same output, and only the errors among the messages
// (under --strict the count stands for the approximations).
TEST(ConvertCommandTest, QuietRunsSayOnlyTheErrors) {
  struct Case {
    ToolArguments arguments;
    int exitCode;
    std::string messages;
  };
  // Each row needs at least two arguments, because the failure messages in the loop name a case by
  // arguments[1].
  const Case cases[] = {
      {{"-q", "dotted.txt", "-"}, kExitSuccess, ""},
      {{"--quiet", "--strict", "dotted.txt", "-"},
       kExitFailure,
       "warblet-convert: 1 approximation and --strict: nothing written\n"},
      {{"-q", "--from=rtttl", "broken.txt", "-"},
       kExitFailure,
       "broken.txt:1:3: 'd=9': the default duration is 1, 2, 4, 8, 16 or 32\n"
       "warblet-convert: nothing written\n"},
      {{"-q", "missing.txt", "-"},
       kExitFailure,
       "warblet-convert: cannot read \"missing.txt\": No such file or "
       "directory\n"},
      // The second line of a usage error is in the default colour.
      {{"-q", "--bogus", "dotted.txt"},
       kExitUsage,
       "warblet-convert: unknown option '--bogus'\n"
       "Try 'warblet-convert --help' for more information.\n"},
      {{"-q", "pride.txt", "-"}, kExitSuccess, ""},
      {{"-q", "--check", "dotted.txt", "wrong.txt"},
       kExitFailure,
       "wrong.txt:1:4: error: wrong note '4X': the player rests a moment in "
       "its place\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    // This tune has two things to report: the NUL at byte 17 of 20 drops 8C, and 4.A is a dotted
    // quarter that RTTTL lacks. Under -q both stay unsaid, and only the dotted quarter counts
    // towards --strict.
    files.addFile("dotted.txt", std::string("TEMPO=100 4.A 8B\0 8C", 20));
    files.addFile("broken.txt", "x:d=9:e");
    files.addFile("pride.txt", "U2 - Pride:Tempo=112:8b, 4b, 4b, 8#c1, 4e2");
    files.addFile("wrong.txt", "4C 4X");
    const ToolOutcome run = runConvertTool(c.arguments, files);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[1];
    EXPECT_EQ(run.messages, c.messages) << c.arguments[1];
  }
  FakeFileSystem quiet;
  quiet.addFile("dotted.txt", "TEMPO=100 4.A 8B");
  // The copy is taken before either run, so both start from the same files and any difference in
  // output can come only from -q.
  FakeFileSystem loud = quiet;
  runConvertTool({"-q", "dotted.txt", "-"}, quiet);
  runConvertTool({"dotted.txt", "-"}, loud);
  EXPECT_FALSE(quiet.standardOutput.empty());
  EXPECT_EQ(quiet.standardOutput, loud.standardOutput);
}

// --check tells every problem of each tune in the form compilers use and
// writes nothing; an error in any tune makes exit 1.
TEST(ConvertCommandTest, CheckTellsEveryProblemAndWritesNothing) {
  std::string tooLong = "TEMPO=1";
  for (int i = 0; i < 300; ++i) tooLong += " 1A";  // 13.5 hours
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<const char*> options;
    int exitCode;
    std::string messages;
  };
  // The places show how lines and columns are counted: CR LF is one line end, a blank line counts,
  // and a tab is one column, so the tab before 9Q puts it at 4:2. Approximations are warnings with
  // exit code 0, and --strict turns the same text into an error with exit code 1. An empty file
  // has no place to name, so its message goes without line and column.
  const Case cases[] = {
      {"good.txt", "TEMPO=120\n4C2 8D2", {}, kExitSuccess, ""},
      {"wrong.txt",
       "TEMPO=120 O\r\n 4C2 8X\n\n\t9Q",
       {},
       kExitFailure,
       "wrong.txt:1:11: error: wrong note 'O': the player rests a moment in "
       "its place\n"
       "wrong.txt:2:6: error: wrong note '8X': the player rests a moment in "
       "its place\n"
       "wrong.txt:4:2: error: wrong note '9Q': the player rests a moment in "
       "its place\n"},
      {"random.txt",
       "\n  TEMPO=-5 4C",
       {},
       kExitSuccess,
       "random.txt:2:3: warning: a negative tempo plays at a random tempo "
       "from 125 to 240\n"},
      {"dotted.rtttl",
       "x:d=4,o=5,b=63:c.,e",
       {},
       kExitSuccess,
       "dotted.rtttl:1:16: warning: 'c.': wrote '4C2 8C2' instead (a dotted "
       "quarter lasts 12 thirty-seconds, which no Warblet note does: two "
       "notes keep the length, and the second starts its tone anew)\n"},
      {"dotted.rtttl",
       "x:d=4,o=5,b=63:c.,e",
       {"--strict"},
       kExitFailure,
       "dotted.rtttl:1:16: error: 'c.': wrote '4C2 8C2' instead (a dotted "
       "quarter lasts 12 thirty-seconds, which no Warblet note does: two "
       "notes keep the length, and the second starts its tone anew)\n"},
      {"broken.rtttl",
       "x:d=4,o=5,b=100:c,9e",
       {"--from=rtttl"},
       kExitFailure,
       "broken.rtttl:1:19: error: '9e': a duration is 1, 2, 4, 8, 16 or "
       "32\n"},
      // Every tune of a collection, at its place in the file, or the one
      // --tune picks.
      {"ringtones.txt",
       "One:d=4,o=5,b=120:c,e,g\n\nThree:d=4,o=5,b=63:c.,e\n",
       {},
       kExitSuccess,
       "ringtones.txt:3:20: warning: 'c.': wrote '4C2 8C2' instead (a dotted "
       "quarter lasts 12 thirty-seconds, which no Warblet note does: two "
       "notes keep the length, and the second starts its tone anew)\n"},
      {"ringtones.txt",
       "One:d=4,o=5,b=120:c,e,g\n\nThree:d=4,o=5,b=63:c.,e\n",
       {"--tune=One"},
       kExitSuccess,
       ""},
      {"ringtones.txt",
       "One:d=4,o=5,b=120:c,e,g\n\nThree:d=4,o=5,b=63:c.,e\n",
       {"--tune", "2", "--strict"},
       kExitFailure,
       "ringtones.txt:3:20: error: 'c.': wrote '4C2 8C2' instead (a dotted "
       "quarter lasts 12 thirty-seconds, which no Warblet note does: two "
       "notes keep the length, and the second starts its tone anew)\n"},
      {"empty.txt",
       "",
       {},
       kExitFailure,
       "empty.txt: error: the tune is empty\n"},
  };
  // The options go between --check and the file, so one that takes its value as a separate word,
  // such as --tune 2, keeps the two side by side.
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile(c.name, c.bytes);
    ToolArguments arguments{"--check"};
    for (const char* option : c.options) arguments.emplace_back(option);
    arguments.emplace_back(c.name);
    const ToolOutcome run = runConvertTool(arguments, files);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.messages, c.messages) << c.name;
    EXPECT_TRUE(files.replaced.empty()) << c.name;
    EXPECT_TRUE(files.standardOutput.empty()) << c.name;
    // The tune itself is the only file there may be; a new file under any name would raise the
    // count.
    EXPECT_EQ(files.files.size(), 1u) << c.name;
  }
  // Several tunes: each checked, the exit code 1 for the one with an error;
  // -q leaves the errors only.
  FakeFileSystem files;
  files.addFile("good.txt", "4C 4D");
  files.addFile("random.txt", "TEMPO=-5 4C");
  files.addFile("wrong.txt", "4C 4X");
  // A file that cannot be read does not end the run: the tunes after it are still checked, in the
  // order given. The unreadable file and the wrong note each call for exit code 1, while the good
  // tune adds no line.
  const ToolOutcome all = runConvertTool(
      {"--check", "good.txt", "missing.txt", "wrong.txt", "random.txt"}, files);
  EXPECT_EQ(all.exitCode, kExitFailure);
  EXPECT_EQ(all.messages,
            "warblet-convert: cannot read \"missing.txt\": No such file or "
            "directory\n"
            "wrong.txt:1:4: error: wrong note '4X': the player rests a moment "
            "in its place\n"
            "random.txt:1:1: warning: a negative tempo plays at a random tempo "
            "from 125 to 240\n");
  const ToolOutcome quiet =
      runConvertTool({"--check", "-q", "wrong.txt", "random.txt"}, files);
  EXPECT_EQ(quiet.exitCode, kExitFailure);
  EXPECT_EQ(quiet.messages,
            "wrong.txt:1:4: error: wrong note '4X': the player rests a moment "
            "in its place\n");
  // A warning alone leaves the exit code at success, so only errors decide it.
  EXPECT_EQ(
      runConvertTool({"--check", "good.txt", "random.txt"}, files).exitCode,
      kExitSuccess);
  EXPECT_TRUE(files.replaced.empty());
  EXPECT_EQ(files.files.size(), 3u);
}

TEST(ConvertCommandTest, AWrongCommandLineIsAUsageError) {
  struct Case {
    ToolArguments arguments;
    const char* problem;
  };
  // Numbers are taken strictly: +1 is refused for --channel and 000001 for --track, although both
  // values would lie in the range. The limits are tried just outside, with 0 and 65536 for --track
  // and 17 for --channel.
  const Case cases[] = {
      {{}, "an IN is needed"},
      {{"-q"}, "an IN is needed"},
      {{"-", "a.txt", "-"}, "standard input (\"-\") can be read once only"},
      {{"-d", "out", "-"},
       "-d names a folder for OUTs named after their TUNE; standard input "
       "(\"-\") has no name"},
      {{"in", "-d"}, "option '-d' needs a value"},
      {{"--directory=", "in"}, "-d needs a folder"},
      {{"--check", "-d", "out", "in"},
       "--check writes nothing: -d and --force do not go with it"},
      {{"--check", "--force", "in"},
       "--check writes nothing: -d and --force do not go with it"},
      {{"--volume=6dB", "in", "out"}, "unknown option '--volume=6dB'"},
      {{"--from", "abc", "in", "out"},
       "--from takes rtttl, warblet or midi, not 'abc'"},
      {{"in", "out", "--from"}, "option '--from' needs a value"},
      {{"--octave-offset", "5", "in", "out"},
       "--octave-offset takes a whole number from -4 to 4, not '5'"},
      {{"--octave-offset=1.5", "in", "out"},
       "--octave-offset takes a whole number from -4 to 4, not '1.5'"},
      {{"--octave-offset", "", "in", "out"},
       "--octave-offset takes a whole number from -4 to 4, not ''"},
      {{"--loud", "in", "out"}, "unknown option '--loud'"},
      {{"--to", "mp3", "in", "out"},
       "--to takes warblet, rtttl or midi, not 'mp3'"},
      {{"in", "out", "--to"}, "option '--to' needs a value"},
      {{"--track", "0", "in", "out"},
       "--track takes a whole number from 1 to 65535, not '0'"},
      {{"--track=65536", "in", "out"},
       "--track takes a whole number from 1 to 65535, not '65536'"},
      {{"--channel", "17", "in", "out"},
       "--channel takes a whole number from 1 to 16, not '17'"},
      {{"--channel=+1", "in", "out"},
       "--channel takes a whole number from 1 to 16, not '+1'"},
      {{"in", "out", "--channel"}, "option '--channel' needs a value"},
      {{"--track", "000001", "in", "out"},
       "--track takes a whole number from 1 to 65535, not '000001'"},
      {{"--tune=", "in", "out"}, "--tune takes a number or a name"},
      {{"in", "out", "--tune"}, "option '--tune' needs a value"},
      {{"--from=", "in", "out"}, "--from takes rtttl, warblet or midi, not ''"},
      {{"--pitch-bend", "in", "out"},
       "--pitch-bend bends the notes of --to midi only"},
      {{"--pitch-bend", "--to=rtttl", "in", "out"},
       "--pitch-bend bends the notes of --to midi only"},
  };
  for (const Case& c : cases) {
    // The fake holds no files at all, not even "in". The command line must therefore be judged
    // before any input is opened, or these runs would end with a message that "in" cannot be read
    // and kExitFailure instead of kExitUsage.
    FakeFileSystem files;
    const ToolOutcome run = runConvertTool(c.arguments, files);
    // The problem text labels the case, because the first row has no arguments to name it by.
    EXPECT_EQ(run.exitCode, kExitUsage) << c.problem;
    EXPECT_EQ(run.messages,
              std::string("warblet-convert: ") + c.problem +
                  "\nTry 'warblet-convert --help' for more information.\n");
  }
  FakeFileSystem files;
  files.addFile("-in", "4C");
  // After "--" a word that starts with a dash is a file name, so "-in" is read as IN; the "-"
  // behind it still means standard output.
  EXPECT_EQ(runConvertTool({"--", "-in", "-"}, files).exitCode, kExitSuccess);
}

TEST(ConvertCommandTest, HelpAndVersionGoToStandardOutput) {
  FakeFileSystem files;
  EXPECT_EQ(runConvertTool({"--help"}, files).exitCode, kExitSuccess);
  EXPECT_EQ(files.standardOutput.substr(0, 41),
            "Usage: warblet-convert [OPTION]... IN OUT");
  FakeFileSystem version;
  // --version settles the run by itself: "in" does not exist and no OUT is given, yet neither is
  // complained about.
  EXPECT_EQ(runConvertTool({"in", "--version"}, version).exitCode,
            kExitSuccess);
  EXPECT_EQ(version.standardOutput,
            std::string("warblet-convert ") + WARBLET_VERSION + "\n");
}

}  // namespace
}  // namespace warblet

namespace warblet {
namespace {

// OUT's extension names the notation written, unless --to says it; an
// extension that --to contradicts is a usage error and writes nothing.
TEST(ConvertCommandTest, OutsExtensionNamesTheNotationWritten) {
  struct Case {
    ToolArguments arguments;
    int exitCode;
    const char* starts;  // of what OUT holds ("old" when untouched)
  };
  // Extensions count in either case of letters. One that names no known notation, such as .wav,
  // leaves the choice to the input: a Warblet tune becomes RTTTL. An OUT in the tune's own
  // notation fails with kExitFailure, while a clash between --to and the extension is kExitUsage.
  // "MThd" is how a Standard MIDI File begins.
  const Case cases[] = {
      {{"t.txt", "out.mid"}, kExitSuccess, "MThd"},
      {{"t.txt", "OUT.MIDI"}, kExitSuccess, "MThd"},
      {{"a.rtttl", "out.mid"}, kExitSuccess, "MThd"},
      {{"t.txt", "out.rtx"}, kExitSuccess, "t:d=4,o=5,b=120:c,8d\n"},
      {{"a.rtttl", "out.txt"}, kExitSuccess, "TEMPO=100\n4C2 4E2\n"},
      {{"t.txt", "out.wav"}, kExitSuccess, "t:d=4,o=5,b=120:c,8d\n"},
      {{"--to", "midi", "t.txt", "out.MID"}, kExitSuccess, "MThd"},
      // The tune is in the notation its OUT names already.
      {{"a.rtttl", "out.rtttl"}, kExitFailure, "old"},
      {{"t.txt", "out.txt"}, kExitFailure, "old"},
      // --to and the extension differ.
      {{"--to", "rtttl", "t.txt", "out.mid"}, kExitUsage, "old"},
      {{"--to=midi", "a.rtttl", "out.txt"}, kExitUsage, "old"},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("t.txt", "TEMPO=120 4C2 8D2");
    files.addFile("a.rtttl", "a:d=4,o=5,b=100:c,e");
    // OUT is the last argument of every case; it is filled with "old" before the run, so that a
    // refused case can be told from one that wrote.
    const std::string out = fakePathKey(c.arguments.back());
    files.addFile(out, "old");
    const ToolOutcome run = runConvertTool(c.arguments, files);
    EXPECT_EQ(run.exitCode, c.exitCode) << out << ": " << run.messages;
    // rfind with position 0 looks at the start of the text only, so a result of 0 means that OUT
    // begins with the expected text.
    EXPECT_EQ(files.files[out].rfind(c.starts, 0), 0u)
        << out << ": " << files.files[out];
  }
  FakeFileSystem files;
  files.addFile("t.txt", "TEMPO=120 4C2 8D2");
  EXPECT_EQ(
      runConvertTool({"--to", "rtttl", "t.txt", "out.mid"}, files).messages,
      "warblet-convert: \"out.mid\" names a MIDI file by its extension, "
      "but --to says rtttl: nothing written\n");
}

// MIDI is not written to a terminal (exit 2, as warblet-wav refuses WAV
// there); text is, and MIDI to standard output that is no terminal.
TEST(ConvertCommandTest, MidiIsNotWrittenToATerminal) {
  for (const bool terminal : {true, false}) {
    for (const char* to : {"midi", "rtttl"}) {
      FakeFileSystem files;
      files.standardOutputIsATerminal = terminal;
      files.addFile("t.txt", "TEMPO=120 4C2 8D2");
      const ToolOutcome run = runConvertTool({"--to", to, "t.txt", "-"}, files);
      // Of the four combinations only MIDI to a terminal is refused. The exit code and the
      // emptiness of standard output both hang on this one value, so a refusal that still let some
      // bytes out would fail.
      const bool refused = terminal && std::string(to) == "midi";
      EXPECT_EQ(run.exitCode, refused ? kExitUsage : kExitSuccess)
          << to << " " << terminal;
      EXPECT_EQ(files.standardOutput.empty(), refused) << to << " " << terminal;
      if (refused) {
        EXPECT_EQ(run.messages,
                  "warblet-convert: MIDI data not written to a terminal; "
                  "redirect standard output (warblet-convert --to midi IN - > "
                  "tune.mid)\n");
      }
    }
  }
}

// An empty file or standard input is no tune, as warblet-wav says.
TEST(ConvertCommandTest, EmptyInputIsRefused) {
  for (const char* to : {"rtttl", "midi", "warblet"}) {
    FakeFileSystem files;
    files.addFile("empty.txt", "");
    files.addFile("out", "old");
    ToolOutcome run = runConvertTool({"--to", to, "empty.txt", "out"}, files);
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.messages,
              "warblet-convert: cannot read \"empty.txt\": it is empty\n");
    EXPECT_EQ(files.files["out"], "old");
    // Standard input was given no content, so it is empty as well. Both runs share one OUT, whose
    // "old" must survive each of them.
    run = runConvertTool({"--to", to, "-", "out"}, files);
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.messages,
              "warblet-convert: cannot read standard input: it is empty\n");
    EXPECT_EQ(files.files["out"], "old");
  }
}

// RTTTL's whole header with a broken body is RTTTL that cannot be read: its
// fault at its place, exit 1, as --from rtttl gives it.
TEST(ConvertCommandTest, RtttlsWholeHeaderMakesAFaultAnRtttlFault) {
  FakeFileSystem files;
  files.addFile("x.rtttl", "x:d=4,o=5,b=100:9e");
  files.addFile("out.txt", "old");
  // The header x:d=4,o=5,b=100: fills 16 characters, so the fault is at column 17. The same file
  // is run with and without --from rtttl, and the messages must agree to the letter.
  const ToolOutcome byForm = runConvertTool({"x.rtttl", "out.txt"}, files);
  const ToolOutcome asked =
      runConvertTool({"--from", "rtttl", "x.rtttl", "out.txt"}, files);
  EXPECT_EQ(byForm.exitCode, kExitFailure);
  EXPECT_EQ(byForm.messages,
            "x.rtttl:1:17: '9e': a duration is 1, 2, 4, 8, 16 or 32\n"
            "warblet-convert: nothing written\n");
  EXPECT_EQ(byForm.messages, asked.messages);
  EXPECT_EQ(files.files["out.txt"], "old");
  // A tune in the form tune sites publish stays Warblet's notation.
  files.addFile("walk.txt", "Walk:Tempo=96:4c2, 9e");
  // This tune holds the same 9e, but its Tempo= header keeps it in Warblet's notation, where a
  // wrong note does not stop the conversion.
  EXPECT_EQ(runConvertTool({"walk.txt", "walk.rtttl"}, files).exitCode,
            kExitSuccess);
}

}  // namespace
}  // namespace warblet

namespace warblet {
namespace {

constexpr char kCollection[] =
    "Beep:d=8,o=5,b=160:c,e,g\r\n"
    "\r\n"
    "Two Tones:d=4,o=6,b=120:a,32c.\n"
    "third:d=4:c,d\n";

// A file of ringtones one a line: --list names them, --tune picks one (its
// reports at their lines in the file), and without it nothing is written
// and the message says how many there are and how to pick one.
TEST(ConvertCommandTest, ACollectionIsListedAndOneOfItPicked) {
  FakeFileSystem files;
  files.addFile("ringtones.txt", kCollection);
  files.addFile("out.txt", "old");
  // --list takes IN alone, prints to standard output and writes no file. The blank line gets no
  // number but still counts as a line.
  ToolOutcome run = runConvertTool({"--list", "ringtones.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(files.standardOutput,
            "1 (line 1): Beep\n2 (line 3): Two Tones\n3 (line 4): third\n");
  EXPECT_EQ(run.messages, "");
  EXPECT_EQ(files.files.count("ringtones.rtttl"), 0u);

  run = runConvertTool({"ringtones.txt", "out.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "warblet-convert: ringtones.txt holds 3 tunes, one a line: --tune "
            "N (1 to 3) or --tune NAME picks one, warblet-convert --list "
            "names them\n");
  EXPECT_EQ(files.files["out.txt"], "old");

  // The name is matched without regard to capitals. Octave 6 gives the suffix 4, so a becomes 4A4
  // and the dotted thirty-second becomes 16C4. Its report keeps the place in the whole file, 3:27,
  // not one counted from the start of the tune.
  run = runConvertTool({"--tune", "two tones", "ringtones.txt", "out.txt"},
                       files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(files.files["out.txt"], "TEMPO=120\n4A4 16C4\n");
  EXPECT_EQ(run.messages.rfind("ringtones.txt:3:27: '32c.': wrote '16C4'", 0),
            0u)
      << run.messages;

  // The listing from the first run is still in the fake's standard output and would stand before
  // the MIDI data, so it is cleared first.
  files.standardOutput.clear();
  run =
      runConvertTool({"--tune=3", "--to", "midi", "ringtones.txt", "-"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(files.standardOutput.rfind("MThd", 0), 0u);

  // 4 is one past the last number and no tune bears it as a name. The message repeats the value
  // given and the valid range.
  run = runConvertTool({"--tune", "4", "ringtones.txt", "out.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "warblet-convert: ringtones.txt has no tune '4': it holds 3 "
            "tunes, one a line: --tune N (1 to 3) or --tune NAME picks one, "
            "warblet-convert --list names them\n");

  // A file with one tune is not treated as a collection of one: --list fails instead of printing a
  // single line.
  files.addFile("one.rtttl", "Beep:d=8,o=5,b=160:c,e,g\n");
  run = runConvertTool({"--list", "one.rtttl"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "warblet-convert: one.rtttl holds one tune, not one a line\n");
}

}  // namespace
}  // namespace warblet
