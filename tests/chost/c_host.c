/* A host that is no Qt program, as the MIS is: it knows libcorvane.so only through dlopen and
 * the exports, fills the record byte for byte, and ends its process however the steps say.
 *
 *   corvane_chost LIBRARY STEP...
 *
 * LIBRARY is one built for tests: the host needs its scripted answers.
 *
 * Steps, run in order:
 *   prompts SCRIPT LOG  dllscriptprompts(SCRIPT, LOG)
 *   start SERVER        dllmain with a salesman's record on SERVER (the host drops its own
 *                       reference on the user name right after the call)
 *   null                dllmain(NULL)
 *   front               dllbringtofront()
 *   up | down           fail (exit 3) unless dllonscreen() says the module is / is not up
 *   error               print dlllasterror()
 *   close | open        dlclose the library / dlopen it again
 * After the last step main returns, so the process ends through exit(). */
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kSlots = 28, kSlotSize = 256 };

struct tdll_para {
    unsigned char slot[kSlots][kSlotSize];
    const char* user_name;
};
_Static_assert(offsetof(struct tdll_para, user_name) == 7168, "user_name follows the slots");

/* The host runtime's counted text: reference count, character count, the characters and a
 * terminating zero; the reference points at the first character. */
struct counted_header {
    int32_t ref_count;
    int32_t length;
};

static const char* counted_new(const char* bytes, int32_t length) {
    char* block = malloc(sizeof(struct counted_header) + (size_t)length + 1);
    if (!block) return NULL;
    struct counted_header h = {1, length};
    memcpy(block, &h, sizeof h);
    memcpy(block + sizeof h, bytes, (size_t)length);
    block[sizeof h + (size_t)length] = '\0';
    return block + sizeof h;
}

static void counted_release(const char* text) {
    if (!text) return;
    struct counted_header* h = (struct counted_header*)(text - sizeof(struct counted_header));
    if (h->ref_count >= 0 && --h->ref_count == 0) free(h);
}

static void set_slot(struct tdll_para* p, int slot, const char* text) {
    size_t n = strlen(text);
    if (n > kSlotSize - 1) n = kSlotSize - 1;
    p->slot[slot][0] = (unsigned char)n;
    memcpy(p->slot[slot] + 1, text, n);
}

struct library {
    void* handle;
    void (*dllmain)(const struct tdll_para*);
    void (*dllbringtofront)(void);
    _Bool (*dllonscreen)(void);
    const char* (*dlllasterror)(void);
    void (*dllscriptprompts)(const char*, const char*);
};

static int load(struct library* lib, const char* path) {
    memset(lib, 0, sizeof *lib);
    lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        fprintf(stderr, "chost: %s\n", dlerror());
        return 0;
    }
    *(void**)&lib->dllmain = dlsym(lib->handle, "dllmain");
    *(void**)&lib->dllbringtofront = dlsym(lib->handle, "dllbringtofront");
    *(void**)&lib->dllonscreen = dlsym(lib->handle, "dllonscreen");
    *(void**)&lib->dlllasterror = dlsym(lib->handle, "dlllasterror");
    *(void**)&lib->dllscriptprompts = dlsym(lib->handle, "dllscriptprompts");
    if (!lib->dllmain || !lib->dllbringtofront || !lib->dllonscreen || !lib->dlllasterror ||
        !lib->dllscriptprompts) {
        fprintf(stderr, "chost: %s lacks an export\n", path);
        return 0;
    }
    return 1;
}

/* The demo salesman S101 on his own contracts, every other byte noise. */
static void start(struct library* lib, const char* server) {
    static const char name[] = "\xd5\xc5\xce\xb0"; /* his name in code page 936 */
    struct tdll_para p;
    memset(&p, 0x5a, sizeof p);
    for (int i = 0; i < kSlots; ++i) p.slot[i][0] = 0;
    set_slot(&p, 0, "S101");
    set_slot(&p, 2, "01");
    set_slot(&p, 4, server);
    set_slot(&p, 7, "ctr_current");
    set_slot(&p, 8, "ctr_history");
    set_slot(&p, 9, "pubdict");
    set_slot(&p, 11, "miskernel");
    set_slot(&p, 15, "S101SW****SW");
    set_slot(&p, 17, "S");
    set_slot(&p, 18, "S101");
    set_slot(&p, 19, "W");
    set_slot(&p, 20, "01");
    set_slot(&p, 21, "WORKSTATION-0001");
    p.user_name = counted_new(name, (int32_t)strlen(name));
    lib->dllmain(&p);
    counted_release(p.user_name);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: corvane_chost LIBRARY STEP...\n");
        return 2;
    }
    const char* path = argv[1];
    struct library lib;
    if (!load(&lib, path)) return 2;
    for (int i = 2; i < argc; ++i) {
        const char* step = argv[i];
        const int loaded = lib.handle != NULL;
        const int withArg = !strcmp(step, "start") || !strcmp(step, "prompts");
        if (withArg && i + 1 + !strcmp(step, "prompts") >= argc) {
            fprintf(stderr, "chost: %s lacks its argument\n", step);
            return 2;
        }
        if (!loaded && strcmp(step, "open")) {
            fprintf(stderr, "chost: %s with the library closed\n", step);
            return 2;
        }
        if (!strcmp(step, "prompts")) {
            lib.dllscriptprompts(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (!strcmp(step, "start")) {
            start(&lib, argv[++i]);
        } else if (!strcmp(step, "null")) {
            lib.dllmain(NULL);
        } else if (!strcmp(step, "front")) {
            lib.dllbringtofront();
        } else if (!strcmp(step, "up") || !strcmp(step, "down")) {
            const int up = lib.dllonscreen() ? 1 : 0;
            if (up != !strcmp(step, "up")) {
                fprintf(stderr, "chost: step %d: the module is %s (%s)\n", i - 1,
                        up ? "up" : "down", lib.dlllasterror());
                return 3;
            }
        } else if (!strcmp(step, "error")) {
            printf("error: %s\n", lib.dlllasterror());
            fflush(stdout);
        } else if (!strcmp(step, "close")) {
            if (dlclose(lib.handle) != 0) {
                fprintf(stderr, "chost: %s\n", dlerror());
                return 2;
            }
            memset(&lib, 0, sizeof lib);
        } else if (!strcmp(step, "open")) {
            if (loaded) {
                fprintf(stderr, "chost: open with the library open\n");
                return 2;
            }
            if (!load(&lib, path)) return 2;
        } else {
            fprintf(stderr, "chost: unknown step %s\n", step);
            return 2;
        }
    }
    return 0;
}
