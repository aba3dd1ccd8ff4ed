/* A library that notes, when it is loaded, that it ran and with which effective capabilities: the
 * tests hand it to loaders (LD_PRELOAD, SDL_DYNAMIC_API) to see what runs someone else's code. It
 * writes its process's "CapEff:" line to the file LUMIRO_LOADMARK names. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void note_loading(void) {
    const char* path = getenv("LUMIRO_LOADMARK");
    if (path == NULL || *path == 0) return;
    FILE* status = fopen("/proc/self/status", "r");
    FILE* mark = fopen(path, "a");
    if (status != NULL && mark != NULL) {
        char line[256];
        while (fgets(line, sizeof line, status) != NULL) {
            if (strncmp(line, "CapEff:", 7) == 0) fputs(line, mark);
        }
    }
    if (status != NULL) fclose(status);
    if (mark != NULL) fclose(mark);
}
