#define FUSE_USE_VERSION 35

#include "hiddevfs.h"

#include "eventlog.h"
#include "hiddevnode.h"

#include <fuse.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct Placement {
    std::string source;
    std::string target;
    bool createdTarget = false;
    bool mounted = false;
};

struct FileSystem {
    std::string mountPoint;
    bool createdMountPoint = false;
    std::vector<std::unique_ptr<HiddevNode>> nodes;
    std::vector<Placement> placements;
    std::atomic<bool> stopping{false};
};

FileSystem *fileSystem()
{
    return static_cast<FileSystem *>(fuse_get_context()->private_data);
}

HiddevNode *nodeAt(const char *path)
{
    if (path[0] != '/')
        return nullptr;
    for (auto &node : fileSystem()->nodes)
        if (node->config().name == path + 1)
            return node.get();
    return nullptr;
}

int getAttributes(const char *path, struct stat *st, fuse_file_info *)
{
    *st = {};
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!nodeAt(path))
        return -ENOENT;
    // A regular file, not a device node: only then does the kernel hand its
    // ioctls to this file system.
    st->st_mode = S_IFREG | 0660;
    st->st_nlink = 1;
    return 0;
}

int readDirectory(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                  fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto &node : fileSystem()->nodes)
        fill(buffer, node->config().name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openNode(const char *path, fuse_file_info *file)
{
    HiddevNode *node = nodeAt(path);
    if (!node)
        return -ENOENT;
    const int result = node->open();
    file->fh = reinterpret_cast<std::uintptr_t>(node);
    return result;
}

int releaseNode(const char *, fuse_file_info *file)
{
    reinterpret_cast<HiddevNode *>(file->fh)->release();
    return 0;
}

int ioctlNode(const char *, unsigned int cmd, void *, fuse_file_info *file, unsigned int flags, void *data)
{
    if (flags & FUSE_IOCTL_COMPAT)
        return -ENOSYS;
    return reinterpret_cast<HiddevNode *>(file->fh)->ioctl(cmd, data);
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.getattr = getAttributes;
    ops.readdir = readDirectory;
    ops.open = openNode;
    ops.release = releaseNode;
    ops.ioctl = ioctlNode;
    return ops;
}

// Detached mounts let go even while a test still holds a node open.
void tearDown(FileSystem &fs)
{
    for (auto it = fs.placements.rbegin(); it != fs.placements.rend(); ++it) {
        if (it->mounted)
            umount2(it->target.c_str(), MNT_DETACH);
        if (it->createdTarget)
            unlink(it->target.c_str());
    }
    umount2(fs.mountPoint.c_str(), MNT_DETACH);
    if (fs.createdMountPoint)
        rmdir(fs.mountPoint.c_str());
}

bool placeNodes(FileSystem &fs)
{
    for (Placement &placement : fs.placements) {
        struct stat st{};
        if (stat(placement.target.c_str(), &st) != 0) {
            const int fd = open(placement.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
            if (fd < 0) {
                std::fprintf(stderr, "hiddevfs: cannot create %s: %s\n", placement.target.c_str(), std::strerror(errno));
                return false;
            }
            close(fd);
            placement.createdTarget = true;
        }
        if (mount(placement.source.c_str(), placement.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::fprintf(stderr, "hiddevfs: cannot bind %s: %s\n", placement.target.c_str(), std::strerror(errno));
            return false;
        }
        placement.mounted = true;
    }
    return true;
}

// Runs beside the FUSE loop, which must keep serving while the nodes are
// bind-mounted and unmounted: both look the nodes up in this file system.
void control(FileSystem &fs, sigset_t stopSignals)
{
    if (!placeNodes(fs)) {
        tearDown(fs);
        _exit(1);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    fs.stopping = true;
    tearDown(fs);
    // Ending the process closes the FUSE channel, so nodes still open fail
    // from now on instead of keeping the loop alive.
    _exit(0);
}

} // namespace

int runHiddevFs(const std::string &mountPoint, const std::vector<NodeConfig> &nodes, EventLog &log)
{
    FileSystem fs;
    fs.mountPoint = mountPoint;
    for (const NodeConfig &config : nodes) {
        for (const auto &node : fs.nodes) {
            if (node->config().name == config.name) {
                std::fprintf(stderr, "hiddevfs: node %s given twice\n", config.name.c_str());
                return 2;
            }
        }
        fs.nodes.push_back(std::make_unique<HiddevNode>(config, log));
        for (const std::string &target : config.bindPaths)
            fs.placements.push_back({mountPoint + "/" + config.name, target});
    }

    // Every thread blocks the stop signals, so that only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    struct stat st{};
    if (stat(mountPoint.c_str(), &st) != 0) {
        if (mkdir(mountPoint.c_str(), 0755) != 0) {
            std::fprintf(stderr, "hiddevfs: cannot create %s: %s\n", mountPoint.c_str(), std::strerror(errno));
            return 1;
        }
        fs.createdMountPoint = true;
    }

    char programName[] = "hiddevfs";
    char *arguments[] = {programName, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    const fuse_operations ops = operations();
    fuse *handle = fuse_new(&args, &ops, sizeof ops, &fs);
    if (!handle || fuse_mount(handle, mountPoint.c_str()) != 0) {
        std::fprintf(stderr, "hiddevfs: cannot mount %s\n", mountPoint.c_str());
        if (handle)
            fuse_destroy(handle);
        if (fs.createdMountPoint)
            rmdir(mountPoint.c_str());
        return 1;
    }

    std::thread(control, std::ref(fs), stopSignals).detach();
    // Single-threaded: the nodes' state needs no lock.
    fuse_loop(handle);

    // The loop also ends when the stop unmounts the file system; the control
    // thread then ends the process once everything else is undone.
    while (fs.stopping)
        pause();
    // Someone else unmounted the file system.
    fuse_unmount(handle);
    fuse_destroy(handle);
    return 0;
}
