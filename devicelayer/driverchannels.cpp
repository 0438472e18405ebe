// The channels through which the X input driver helps: the ack pipe it fills
// with the controller's answers, and the two semaphores whose existence tells
// it to relay answers (command mode) or raw touch data (calibrating).
#include "touchdevice.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

const char ackPipePath[] = "/tmp/ZRVCmdAck";
const char rcLocalPath[] = "/etc/rc.local";
const char xorgConfPath[] = "/etc/X11/xorg.conf";

namespace {

union semun {
    int val;
    semid_ds *buf;
    unsigned short *array;
};

// -1 after printing "ftok error" when the key file is missing.
key_t semaphoreKey(int commandMode)
{
    key_t key = ftok(commandMode ? rcLocalPath : xorgConfPath, semaphoreProjectId);
    if (key == -1)
        puts("ftok error");
    return key;
}

// A file that another user made can be renamed, replaced or written by that
// user whatever mode it has now: only root's and our own are trusted.
bool isOurs(const struct stat &info)
{
    return info.st_uid == 0 || info.st_uid == geteuid();
}

} // namespace

// The fifos live in the world-writable /tmp and the programs run as root:
// whatever else someone put at such a name is not ours to read or write, nor
// to open: another user's regular file with a lease on it would hold a plain
// open for the lease-break time (45 s, on the GUI thread), and even a
// non-blocking open breaks that user's lease. So the name is judged first;
// O_NONBLOCK keeps the open from waiting should the name change meanwhile,
// and fstat tells whether the file opened is the one judged.
int openDriverFifo(const char *path, int flags)
{
    struct stat judged;
    if (lstat(path, &judged) != 0 || !S_ISFIFO(judged.st_mode) || !isOurs(judged))
        return -1;
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0)
        return -1;
    struct stat opened;
    bool same = fstat(fd, &opened) == 0 && opened.st_dev == judged.st_dev && opened.st_ino == judged.st_ino
        && S_ISFIFO(opened.st_mode) && isOurs(opened);
    // The ack pipe's readers wait with poll and then read; they keep the
    // blocking descriptor that they always had.
    if (same && !(flags & O_NONBLOCK))
        same = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!same) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removing a name neither opens the file nor waits for a lease on it.
void makeDriverFifo(const char *path)
{
    struct stat info;
    if (lstat(path, &info) == 0 && !isOurs(info))
        unlink(path);
    mkfifo(path, 0666);
}

int openAckPipe(int interface)
{
    if (ackPipeFd >= 0)
        close(ackPipeFd);
    ackPipeFd = -1;
    if (interface != UART && interface != PS2)
        return -1;
    int fd = openDriverFifo(ackPipePath, 0);
    if (fd < 0) {
        puts("wait Ack Pipe creating by driver...");
        return -1;
    }
    ackPipeFd = fd;
    createDriverSemaphore(1);
    return fd;
}

void closeAckPipe(int interface)
{
    if (interface != UART && interface != PS2)
        return;
    if (ackPipeFd >= 0) {
        close(ackPipeFd);
        ackPipeFd = -1;
    }
    removeDriverSemaphore(1);
}

void createDriverSemaphore(int commandMode)
{
    key_t key = semaphoreKey(commandMode);
    if (key == -1)
        return;
    int id = semget(key, 1, IPC_CREAT | 0666);
    if (id == -1) {
        puts("semget error");
        return;
    }
    semun value{};
    value.val = 1;
    if (semctl(id, 0, SETVAL, value) == -1)
        puts("semctl error");
}

void removeDriverSemaphore(int commandMode)
{
    key_t key = semaphoreKey(commandMode);
    if (key == -1)
        return;
    int id = semget(key, 1, 0);
    if (id == -1) {
        puts("semget error");
        return;
    }
    if (semctl(id, 0, IPC_RMID) == -1)
        puts("semctl error");
}
