// The program's outputs and their safety: every byte against the routines and the reference
// build, and what a failure, a signal, a full disk, a link, a permission or a changing input
// leaves behind.

#include "support/program_fixture.h"

namespace {

using namespace program_test;

// Two device nodes of one block device are one file: an output node of the input's device is
// refused before anything is written to it.
TEST_F(Program, SecondNodeOfTheInputDeviceIsTheInput) {
    if (windows_target() || geteuid() != 0)
        GTEST_SKIP() << "needs root for a loop device and a device node";
    fixture::Layout layout;
    layout.trailer = 1536 - (1078 + 8);  // a whole number of 512-byte sectors
    const Bytes bitmap = fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 66), fixture::distinct_palette(), layout);
    ASSERT_EQ(bitmap.size(), 1536u);
    std::ofstream(root_ / "image", std::ios::binary).write(reinterpret_cast<const char*>(bitmap.data()), 1536);
    const std::string attach = "losetup -f --show " + quoted((root_ / "image").string()) + " 2>/dev/null";
    std::FILE* said = popen(attach.c_str(), "r");
    char device[64] = {};
    const bool attached = said != nullptr && std::fgets(device, sizeof device, said) != nullptr;
    if (said != nullptr)
        pclose(said);
    if (!attached)
        GTEST_SKIP() << "no loop device here";
    const std::string said_device(device);
    const std::string loop = said_device.substr(0, said_device.find_last_not_of("\n") + 1);
    struct stat info;
    ASSERT_EQ(stat(loop.c_str(), &info), 0);
    fs::create_symlink(loop, work_ / "disk.bmp");
    ASSERT_EQ(mknod((work_ / "other.0").c_str(), S_IFBLK | 0600, info.st_rdev), 0);
    const Result r = run({"disk", "other"});
    EXPECT_EQ(r.out, message(Outcome::output_is_input, "disk.bmp", "other.0"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::system(("losetup -d " + quoted(loop)).c_str()), 0);
    EXPECT_EQ(slurp(root_ / "image"), std::string(bitmap.begin(), bitmap.end()));
}

// Started with standard input, output or error closed, the program still writes its output
// exactly; in particular the output never lands on descriptor 1 and receives the message.
TEST_F(Program, ClosedStandardDescriptors) {
    const Rows rows = fixture::random_rows(7, 3, 13);
    put("pic.bmp", fixture::make_bitmap(7, 3, rows));
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const Result r = run({"pic"}, "", closing);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get("pic.0"), fixture::binary_image(7, 3, rows));
        fs::remove(work_ / "pic.0");
    }
}

TEST_F(Program, OutputThatCannotBeOpened) {
    put("pic.bmp", fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 5)));
    expect_refusal({"pic", "nodir/out"}, Outcome::cant_open_output, "pic.bmp", "nodir/out.0");
    fs::create_directory(work_ / "pic.0");
    expect_refusal({"pic"}, Outcome::cant_open_output);
}

// A full disk behind a link: the device is written directly, the write fails, and neither the
// device nor the link is removed. A small output fails only when it is flushed, a large one in the
// middle of the pixels.
TEST_F(Program, FullDiskFailsTheRun) {
    if (windows_target())
        GTEST_SKIP() << "Wine shows a Windows program no device behind a link";
    for (const int size : {2, 400}) {
        SCOPED_TRACE(size);
        put("pic.bmp", fixture::make_bitmap(size, size, fixture::random_rows(size, size, 6)));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            fs::create_symlink("/dev/full", work_ / output);
            const Result r = run(args);
            EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(files(), (std::set<std::string>{"pic.bmp", output}));
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / output)));
            fs::remove(work_ / output);
        }
    }
}

// A write that fails at an exact byte, from a file-size limit: every limit below the output's
// size fails the run and leaves no output; the exact size succeeds.
TEST_F(Program, WriteFailingAtAnExactByte) {
    const Bytes bitmap = fixture::make_bitmap(100, 60, fixture::random_rows(100, 60, 12));
    put("pic.bmp", bitmap);
    // On Windows the limit's signal is ignored by the shell; this program ignores it itself.
    const std::string ignore_signal = windows_target() ? "trap '' XFSZ &&" : "";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        const std::size_t size = in_process(bitmap, args).size();
        for (const std::size_t limit : {std::size_t(0), std::size_t(515), std::size_t(516), std::size_t(517),
                                        std::size_t(4096), size - 1, size}) {
            SCOPED_TRACE(output + " limited to " + std::to_string(limit));
            const Result r = run(args, ignore_signal + " prlimit --fsize=" + std::to_string(limit));
            if (limit < size) {
                EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
            } else {
                EXPECT_EQ(r.out, console("completed.\n"));
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(get(output).size(), size);
            }
            EXPECT_EQ(get("pic.bmp"), bitmap);
            fs::remove(work_ / output);
        }
    }
}

// A place the program may not write: as an unprivileged user (root ignores file modes), the
// output cannot be created, so nothing is written and the input stays as it was.
TEST_F(Program, ReadOnlyPlace) {
    if (windows_target())
        GTEST_SKIP() << "Wine refuses a prefix owned by another user";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 15)));
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(work_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(work_ / "ro");
    fs::permissions(work_ / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic", "ro/out"}}) {
        SCOPED_TRACE(args.back());
        const std::set<std::string> before = files();
        const Bytes input = get("pic.bmp");
        const Result r = run(args, as_nobody);
        const std::string output = args.size() == 1 ? "pic.0" : "ro/out.BAS";
        EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(get("pic.bmp"), input);
    }
    // A file the user may write, in a directory where no temporary file can be made: never
    // written over in place, so a failure cannot leave half a picture in it.
    put("ro/mine.0", old_output());
    ASSERT_EQ(chown((work_ / "ro" / "mine.0").c_str(), 65534, 65534), 0);
    const Result r = run({"pic", "ro/mine"}, as_nobody);
    EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", "ro/mine.0"));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "ro/mine.0");
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(get("ro/mine.0"), old_output());
}

// An output name that is a link to another file, or an old output, and a run that fails: a full
// file-size limit, or a signal mid-write. The other file (or the old output) stays byte for byte
// what it was, the link stays a link, and no temporary file is left.
TEST_F(Program, FailedRunsLeaveTheOldOutputAsItWas) {
    if (windows_target())
        GTEST_SKIP() << "links, file-size limits and POSIX signals";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 31)));
    const Bytes precious = old_output();
    fs::create_directory(root_ / "elsewhere");
    const fs::path other = root_ / "elsewhere" / "other";
    for (const char* kind : {"old output", "symbolic link", "hard link"}) {
        for (const char* fault : {"file-size limit", "TERM", "INT", "HUP", "QUIT", "XCPU", "ALRM", "USR1", "USR2"}) {
            SCOPED_TRACE(std::string(kind) + ", " + fault);
            std::ofstream(other, std::ios::binary)
                .write(reinterpret_cast<const char*>(precious.data()), std::streamsize(precious.size()));
            fs::remove(work_ / "pic.BAS");
            const std::string k = kind;
            if (k == "old output")
                fs::copy_file(other, work_ / "pic.BAS");
            else if (k == "symbolic link")
                fs::create_symlink(other, work_ / "pic.BAS");
            else
                fs::create_hard_link(other, work_ / "pic.BAS");
            const std::string f = fault;
            const std::map<std::string, int> numbers = {{"TERM", SIGTERM}, {"INT", SIGINT},   {"HUP", SIGHUP},
                                                        {"QUIT", SIGQUIT}, {"XCPU", SIGXCPU}, {"ALRM", SIGALRM},
                                                        {"USR1", SIGUSR1}, {"USR2", SIGUSR2}};
            if (f == "file-size limit") {
                const Result r = run({"-t100", "pic"}, "prlimit --fsize=3000");
                EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", "pic.BAS"));
                EXPECT_EQ(r.status, 1);
            } else {
                const Result r = run_signalled_mid_write({"-t100", "pic"}, f);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.status, 128 + numbers.at(f));
            }
            EXPECT_EQ(get("../elsewhere/other"), precious);
            EXPECT_EQ(get("pic.BAS"), precious);
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(work_ / "pic.BAS")), k == "symbolic link");
            EXPECT_EQ(temporaries(work_), std::set<std::string>{});
            EXPECT_EQ(temporaries(other.parent_path()), std::set<std::string>{});
        }
    }
}

// A link as the output name and a run that succeeds: the link stays and its target is replaced;
// through a hard link the other name keeps the old file. An existing output keeps its mode.
TEST_F(Program, OutputsReplaceThroughLinksAndKeepTheirMode) {
    if (windows_target())
        GTEST_SKIP() << "links and modes";
    const Rows rows = fixture::random_rows(9, 5, 32);
    put("pic.bmp", fixture::make_bitmap(9, 5, rows));
    const Bytes converted = fixture::binary_image(9, 5, rows);
    const Bytes old = old_output();
    fs::create_directory(work_ / "dir");
    put("dir/target", old);
    fs::create_symlink("dir/target", work_ / "sym.0");
    put("hard-other", old);
    fs::create_hard_link(work_ / "hard-other", work_ / "hard.0");
    put("mode.0", old);
    fs::permissions(work_ / "mode.0", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const char* output : {"sym", "hard", "mode", "new"}) {
        SCOPED_TRACE(output);
        const Result r = run({"pic", output});
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get(std::string(output) + ".0"), converted);
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / "sym.0")));
    EXPECT_EQ(get("dir/target"), converted);
    EXPECT_EQ(get("hard-other"), old);
    EXPECT_EQ(fs::status(work_ / "mode.0").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(unsigned(fs::status(work_ / "new.0").permissions()), 0666u & ~mask);
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

// An output that is the input itself, through a symbolic or a hard link, is refused before
// anything is written.
TEST_F(Program, OutputThatIsTheInputIsRefused) {
    const Bytes bitmap = fixture::make_bitmap(4, 4, fixture::random_rows(4, 4, 33));
    for (const char* kind : {"symbolic", "hard"}) {
        SCOPED_TRACE(kind);
        if (windows_target() && std::string(kind) == "symbolic")
            continue;  // Wine shows no symbolic links
        put("pic.bmp", bitmap);
        fs::remove(work_ / "pic.0");
        if (std::string(kind) == "symbolic")
            fs::create_symlink("pic.bmp", work_ / "pic.0");
        else
            fs::create_hard_link(work_ / "pic.bmp", work_ / "pic.0");
        expect_refusal({"pic"}, Outcome::output_is_input);
        EXPECT_EQ(get("pic.bmp"), bitmap);
    }
    // Typed as the input's own name: the note on the extension, then the refusal.
    const Result r = run({"pic", "pic.bmp"});
    EXPECT_EQ(r.out, message(Outcome::output_is_input));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("tilvarex: writing pic.0, not pic.bmp")) << r.err;
    EXPECT_NE(r.err.find("\ntilvarex: pic.0: "), std::string::npos) << r.err;
    EXPECT_EQ(get("pic.bmp"), bitmap);
}

// SIGKILL cannot be caught: the old output stays whole, and at most a temporary file is left.
TEST_F(Program, KilledRunLeavesAtMostATemporaryFile) {
    if (windows_target())
        GTEST_SKIP() << "POSIX signals";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 34)));
    const Bytes old = old_output();
    put("pic.BAS", old);
    const Result r = run_signalled_mid_write({"-t100", "pic"}, "KILL");
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(get("pic.BAS"), old);
    EXPECT_LE(temporaries(work_).size(), 1u);
}

// Standard output a pipe that nobody reads: the output is written and the status says so. An
// output FIFO whose reader goes away: an ordinary write failure, and the FIFO stays.
TEST_F(Program, BrokenPipes) {
    if (windows_target())
        GTEST_SKIP() << "POSIX pipes and FIFOs";
    const Rows rows = fixture::random_rows(600, 400, 35);
    put("pic.bmp", fixture::make_bitmap(600, 400, rows));
    const std::string line = "cd " + quoted(work_.string()) + " && { " + program() + " pic; echo $? >" +
                             quoted((root_ / "status").string()) + "; } | true";
    ASSERT_EQ(std::system(("sh -c " + quoted(line)).c_str()), 0);
    EXPECT_EQ(slurp(root_ / "status"), "0\n");
    EXPECT_EQ(get("pic.0"), fixture::binary_image(600, 400, rows));

    const Result r = run({"-t", "pic", "fifo"}, "mkfifo fifo.BAS && { head -c 1 fifo.BAS >/dev/null & } &&");
    EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", "fifo.BAS"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_fifo(work_ / "fifo.BAS"));
}

// Two runs writing one output at once, again and again: the output is always exactly one of the
// two pictures, never a mix.
TEST_F(Program, RunsAtOnceLeaveOneWholePicture) {
    const Rows a = fixture::random_rows(700, 500, 36), b = fixture::random_rows(700, 500, 37);
    put("a.bmp", fixture::make_bitmap(700, 500, a));
    put("b.bmp", fixture::make_bitmap(700, 500, b));
    const Bytes from_a = fixture::binary_image(700, 500, a), from_b = fixture::binary_image(700, 500, b);
    const std::string both = program() + " a out >/dev/null & " + program() + " b out >/dev/null; wait;";
    for (int round = 0; round < (windows_target() ? 3 : 12); ++round) {
        SCOPED_TRACE(round);
        const Result r = run_command(both, {});
        EXPECT_EQ(r.status, 0);
        const Bytes out = get("out.0");
        EXPECT_TRUE(out == from_a || out == from_b);
    }
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

TEST_F(Program, WidestPictureConverts) {
    const Rows rows = fixture::random_rows(32767, 3, 8);
    put("wide.bmp", fixture::make_bitmap(32767, 3, rows));
    const Result r = run({"wide"});
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("wide.0"), fixture::binary_image(32767, 3, rows));
}

// A picture whose rows fill several of the program's 1 MiB windows: whole in both forms, and a
// write that fails (or a signal, below) in the middle leaves nothing behind.
TEST_F(Program, LargePictureThroughWindows) {
    const Rows rows = fixture::random_rows(2050, 2048, 35);
    const Bytes bitmap = fixture::make_bitmap(2050, 2048, rows);
    put("pic.bmp", bitmap);
    const std::string ignore_signal = windows_target() ? "trap '' XFSZ &&" : "";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        SCOPED_TRACE(output);
        Result r = run(args);
        EXPECT_EQ(r.out, console("completed.\n"));
        if (args.size() == 1)
            EXPECT_EQ(get(output), fixture::binary_image(2050, 2048, rows));
        else
            EXPECT_EQ(get(output), in_process(bitmap, args));
        fs::remove(work_ / output);

        r = run(args, ignore_signal + " prlimit --fsize=3000000");
        EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
    }
}

TEST_F(Program, LargePictureSignalledMidWrite) {
    if (windows_target())
        GTEST_SKIP() << "POSIX signals";
    put("pic.bmp", fixture::make_bitmap(2050, 2048, fixture::random_rows(2050, 2048, 36)));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        SCOPED_TRACE(args.size() == 1 ? "pic.0" : "pic.BAS");
        // The binary form's rows go out in gather writes: the signal comes with the second.
        const Result r = args.size() == 1 ? run(args, "strace -f -qq -o /dev/null -e trace=writev "
                                                      "-e inject=writev:signal=SIGTERM:when=2")
                                          : run_signalled_mid_write(args, "TERM");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
    }
}

// Outputs that cannot be replaced safely are refused before any work, and the old file stays
// byte for byte: a write-protected file (as an unprivileged user: root may write anything), a
// file system without a free inode for the temporary file, a loop of links, a name too long.
TEST_F(Program, OutputsThatCannotBeReplacedAreRefused) {
    if (windows_target())
        GTEST_SKIP() << "modes, mounts and links";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 62)));
    const Bytes old = old_output();
    auto refused = [&](const std::vector<std::string>& args, const std::string& output, const char* reason,
                       const std::string& prelude = "") {
        SCOPED_TRACE(output);
        const Result r = run(args, prelude);
        EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        expect_one_line(r.err, output);
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(temporaries(work_), std::set<std::string>{});
    };
    fs::create_symlink("loop.0", work_ / "loop.0");
    refused({"pic", "loop"}, "loop.0", "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / "loop.0")));
    const std::string long_name(300, 'n');
    refused({"pic", long_name}, long_name + ".0", "File name too long");

    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user and to mount a small file system";
    }
    // 0444 in the user's own directory.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(work_.c_str(), 65534, 65534), 0);
    put("ro.0", old);
    ASSERT_EQ(chown((work_ / "ro.0").c_str(), 65534, 65534), 0);
    fs::permissions(work_ / "ro.0", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    refused({"pic", "ro"}, "ro.0", "Permission denied", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(get("ro.0"), old);

    // Two inodes: the root and the old output; none is left for a temporary file.
    fs::create_directory(work_ / "small");
    if (std::system(("mount -t tmpfs -o size=1m,nr_inodes=2 none " + quoted((work_ / "small").string()) +
                     " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    put("small/full.0", old);
    refused({"pic", "small/full"}, "small/full.0", "No space left on device");
    EXPECT_EQ(get("small/full.0"), old);
    EXPECT_EQ(std::system(("umount " + quoted((work_ / "small").string())).c_str()), 0);
}

// A replacement carries over what the old file had: owner and group (run as root here), the mode
// without its set-id bits, extended attributes and ACLs.
TEST_F(Program, ReplacementKeepsOwnerGroupModeAndAttributes) {
    if (windows_target())
        GTEST_SKIP() << "POSIX owners and extended attributes";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the old output another owner";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 63)));
    put("kept.0", old_output());
    const std::string kept = (work_ / "kept.0").string();
    ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(kept.c_str(), 04750), 0);
    if (setxattr(kept.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    const bool acl = std::system(("setfacl -m u:12345:rw " + quoted(kept) + " 2>/dev/null").c_str()) == 0;
    std::string acl_before;
    if (acl)
        acl_before = run_command("getfacl -c kept.0", {}).out;
    struct stat info;
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    const mode_t mode = info.st_mode & 0777;  // the ACL's mask is the group's bits

    const Result r = run({"pic", "kept"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("kept.0").size(), 516u + 9u);
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, mode);
    char value[16] = {};
    EXPECT_EQ(getxattr(kept.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value), "camera");
    if (acl) {
        EXPECT_EQ(run_command("getfacl -c kept.0", {}).out, acl_before);
    }
}

// An input rewritten in place while its rows are written (the write slowed by strace): the run
// fails with its own message and no output appears.
TEST_F(Program, InputChangedWhileReadFailsTheRun) {
    if (windows_target())
        GTEST_SKIP() << "strace";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 64)));
    // LeakSanitizer cannot work under strace's ptrace; the run ends normally, so it is told to stay out.
    const Result r = run({"-t", "pic"}, "{ sleep 0.2; touch pic.bmp; } & ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                        "strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=600000:when=3");
    EXPECT_EQ(r.out, message(Outcome::input_changed));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "pic.bmp");
    EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
}

// Under an address-space limit the memory message and status 1, never an abort, and nothing left
// behind: a run-length bitmap whose head claims 20000 x 20000 pixels.
TEST_F(Program, MemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    if (windows_target() || !program_command("TILVAREX_COMMAND").empty())
        GTEST_SKIP() << "prlimit on the program itself";
    fixture::Layout layout;
    layout.encoding = fixture::Encoding::rle8;
    Bytes bitmap = fixture::make_bitmap(1, 1, fixture::random_rows(1, 1, 65), fixture::distinct_palette(), layout);
    fixture::put_u32le(bitmap, 18, 20000);
    fixture::put_u32le(bitmap, 22, 20000);
    put("pic.bmp", bitmap);
    put("pic.0", old_output());
    const Result r = run({"pic"}, "prlimit --as=200000000");
    EXPECT_EQ(r.out, message(Outcome::out_of_memory));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "pic.bmp");
    EXPECT_EQ(get("pic.0"), old_output());
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

// An indexed PNG is decoded as its rows are written: a file cut short after its first window of
// rows fails the run while the output is being written, and the old output stays, with no
// temporary file left.
TEST_F(Program, PngFaultFoundWhileWritingLeavesTheOldOutput) {
    fixture::PngImage image;
    image.width = 2000;
    image.height = 1000;
    for (int i = 0; i < 256; ++i)
        image.plte.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
    const Rows rows = fixture::random_rows(image.width, image.height, 67);
    for (const Bytes& row : rows)
        image.samples.emplace_back(row.begin(), row.end());
    Bytes png = fixture::png_file(image);
    png.resize(png.size() * 4 / 5);  // past the first 1 MiB of rows, short of the last
    put("pic.png", png);
    const Bytes old = old_output();
    // The listing numbered from 30000 runs out of numbers, but no output is placed, so no note
    // about it is made.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic"}, {"-t30000", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        SCOPED_TRACE(args.front());
        put(output, old);
        const Result r = run(args);
        EXPECT_EQ(r.out, message(Outcome::truncated, "pic.png", output.c_str()));
        EXPECT_EQ(r.status, 1);
        expect_one_line(r.err, "pic.png");
        EXPECT_EQ(get(output), old);
        EXPECT_EQ(temporaries(work_), std::set<std::string>{});
    }
}

// The same bytes from this build as from the reference: another build of the program when
// TILVAREX_REFERENCE_COMMAND names one (so the Windows build is checked against the Linux one),
// otherwise the conversion routines called in-process.
TEST_F(Program, OutputsAreByteIdenticalToTheReference) {
    const std::string reference = program_command("TILVAREX_REFERENCE_COMMAND");
    std::ifstream sample(TILVAREX_SAMPLE, std::ios::binary);
    const std::string sample_bytes((std::istreambuf_iterator<char>(sample)), {});
    ASSERT_FALSE(sample_bytes.empty());
    std::vector<Bytes> inputs = {Bytes(sample_bytes.begin(), sample_bytes.end())};
    for (const auto& [w, h] : {std::pair{1, 1}, {17, 5}, {300, 201}, {1000, 3}})
        inputs.push_back(fixture::make_bitmap(w, h, fixture::random_rows(w, h, unsigned(w + h))));

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        put("pic.bmp", inputs[i]);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}, {"-t", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            const Result r = run(args);
            ASSERT_EQ(r.out, console("completed.\n"));
            const Bytes converted = get(output);
            fs::remove(work_ / output);

            Bytes expected;
            if (!reference.empty()) {
                EXPECT_EQ(run_command(reference, args).status, 0);
                expected = get(output);
            } else {
                expected = in_process(inputs[i], args);
            }
            EXPECT_EQ(converted, expected) << output;
            if (output.ends_with(".BAS")) {
                EXPECT_EQ(std::count(converted.begin(), converted.end(), '\r'), 0);
            }
        }
    }
}

// What can be known before the work is asked before it: an output of another user (replacing it
// would make it the runner's, even where an ACL lets the runner write it, or a sticky directory
// would refuse the rename), and an append-only or immutable output or directory. Each is refused
// with "Can't open file", never "Can't write file" after the conversion, and stays as it was.
TEST_F(Program, RefusalsThatCanBeKnownComeBeforeTheWork) {
    if (windows_target())
        GTEST_SKIP() << "POSIX owners, ACLs and file flags";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files other owners and flags";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 70)));
    const Bytes old = old_output();
    auto refused = [&](const std::string& output, const std::string& says, const std::string& prelude) {
        SCOPED_TRACE(output);
        const std::string stem = output.substr(0, output.size() - 2);
        const Result r = run({"pic", stem}, prelude);
        EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tilvarex: " + says + "\n");
        EXPECT_EQ(get(output), old);
        EXPECT_EQ(temporaries(work_), std::set<std::string>{});
        if (fs::exists(work_ / "shared")) {
            EXPECT_EQ(temporaries(work_ / "shared"), std::set<std::string>{});
        }
    };
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(work_.c_str(), 65534, 65534), 0);

    // Another user's file that an ACL lets nobody write: replacing it would hand it to nobody.
    put("theirs.0", old);
    ASSERT_EQ(chown((work_ / "theirs.0").c_str(), 12345, 12345), 0);
    if (std::system(("setfacl -m u:65534:rw " + quoted((work_ / "theirs.0").string()) + " 2>/dev/null").c_str()) == 0)
        refused("theirs.0", "theirs.0 belongs to another user; replacing it would make it yours", as_nobody);
    // Another user's file that anyone may write, in a sticky directory that anyone may write in.
    fs::create_directory(work_ / "shared");
    ASSERT_EQ(chmod((work_ / "shared").c_str(), 01777), 0);
    put("shared/other.0", old);
    ASSERT_EQ(chown((work_ / "shared" / "other.0").c_str(), 12345, 12345), 0);
    ASSERT_EQ(chmod((work_ / "shared" / "other.0").c_str(), 0666), 0);
    refused("shared/other.0", "shared/other.0 belongs to another user; replacing it would make it yours", as_nobody);
    // As root the owner is kept, so root may replace it.
    EXPECT_EQ(run({"pic", "shared/other"}).status, 0);
    struct stat info;
    ASSERT_EQ(stat((work_ / "shared" / "other.0").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    put("shared/other.0", old);

    // Append-only and immutable files and directories, even for root.
    put("flagged.0", old);
    fs::create_directory(work_ / "flagdir");
    put("flagdir/in.0", old);
    const struct {
        std::string flagged, output;
        const char* flag;
    } flags[] = {
        {"flagged.0", "flagged.0", "+a"},
        {"flagged.0", "flagged.0", "+i"},
        {"flagdir", "flagdir/in.0", "+a"},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        const std::string target = quoted((work_ / f.flagged).string());
        if (std::system(("chattr " + std::string(f.flag) + " " + target + " 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no file flags on this file system";
        refused(f.output, f.output + ": Operation not permitted", "");
        EXPECT_EQ(std::system(("chattr -a -i " + target).c_str()), 0);
    }
}

// A new output gets the mode and ACL any program's new file gets there: the umask, and a
// directory's default ACL (which a file created private and then chmod-ed would lose).
TEST_F(Program, NewOutputsTakeTheDirectorysDefaultAcl) {
    if (windows_target())
        GTEST_SKIP() << "POSIX ACLs";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 71)));
    fs::create_directory(work_ / "acl");
    if (std::system(("setfacl -d -m u:12345:rw " + quoted((work_ / "acl").string()) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no ACLs on this file system";
    ASSERT_EQ(run({"pic", "acl/out"}).status, 0);
    ASSERT_EQ(run_command("touch", {"acl/touched"}).status, 0);
    const std::string made = run_command("getfacl -c acl/out.0", {}).out;
    EXPECT_NE(made.find("user:12345:rw-"), std::string::npos) << made;
    EXPECT_EQ(made, run_command("getfacl -c acl/touched", {}).out);
    // And without a default ACL, the umask decides as for touch.
    ASSERT_EQ(run({"pic", "plain"}, "umask 027;").status, 0);
    ASSERT_EQ(run_command("touch", {"plain-touched"}, "umask 027;").status, 0);
    struct stat made_info, touched_info;
    ASSERT_EQ(stat((work_ / "plain.0").c_str(), &made_info), 0);
    ASSERT_EQ(stat((work_ / "plain-touched").c_str(), &touched_info), 0);
    EXPECT_EQ(made_info.st_mode & 07777, touched_info.st_mode & 07777);
}

} // namespace
