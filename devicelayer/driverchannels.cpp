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

// The pipe lives in the world-writable /tmp and the programs run as root:
// whatever else someone put at that name is not ours to read or write.
int openDriverFifo()
{
    int fd = open(ackPipePath, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int openAckPipe(int interface)
{
    if (ackPipeFd >= 0)
        close(ackPipeFd);
    ackPipeFd = -1;
    if (interface != UART && interface != PS2)
        return -1;
    int fd = openDriverFifo();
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
