/* SPDX-License-Identifier: MIT
   Runs the x86-64 slice of a macOS program on Linux, for the tests: maps its
   segments, applies its rebase and bind opcodes, binds every import two-level
   from the stand-in for the library the import names (and refuses any other),
   and enters the program at its LC_UNIXTHREAD or LC_MAIN entry with a stack
   laid out as the kernel lays it out.

   usage: macho-runner PROGRAM [ARGUMENT...]
          macho-runner --calls N PROGRAM [ARGUMENT...]
   With --calls, the program's main is called N times in this process and
   the heap in use afterwards is written to the file MACHO_RUNNER_HEAP names.
   The runner's own failures are told on stderr with status 127. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standin_library.h"

enum {
  fat_magic = 0xcafebabe,
  mh_magic_64 = 0xfeedfacf,
  cpu_type_x86_64 = 0x01000007,
  lc_segment_64 = 0x19,
  lc_symtab = 0x2,
  lc_unixthread = 0x5,
  lc_load_dylib = 0xc,
  lc_load_weak_dylib = 0x80000018,
  lc_reexport_dylib = 0x8000001f,
  lc_load_upward_dylib = 0x80000023,
  lc_dyld_info = 0x22,
  lc_dyld_info_only = 0x80000022,
  lc_main = 0x80000028,
  lc_dyld_chained_fixups = 0x80000034,
  max_segments = 16,
  max_dylibs = 16,
  stack_size = 1 << 20,
};

static const struct standin_library* const standins[] = {
    &standin_libsystem, &standin_libobjc, &standin_foundation, &standin_iokit};

struct segment {
  uint64_t vmaddr, vmsize, fileoff, filesize;
  uint32_t initprot;
};

/* __PAGEZERO: no access, nothing from the file; not mapped here. */
static int is_mapped(const struct segment* s) { return s->initprot != 0 && s->vmsize != 0; }

struct image {
  const uint8_t* file; /* the slice */
  size_t size;
  struct segment segments[max_segments];
  uint32_t segment_count;
  const struct standin_library* dylibs[max_dylibs]; /* by ordinal - 1 */
  const char* dylib_names[max_dylibs];
  uint32_t dylib_count;
  uint32_t rebase_off, rebase_size, bind_off, bind_size, weak_off, weak_size, lazy_off, lazy_size;
  uint32_t symoff, nsyms, stroff, strsize;
  uint64_t entry; /* unslid address */
  int has_entry; /* 1: LC_UNIXTHREAD, 2: LC_MAIN */
  uint8_t* base;
  uint64_t low; /* lowest mapped vmaddr */
};

static _Noreturn void fail(const char* what, const char* detail) {
  fprintf(stderr, "macho-runner: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  exit(127);
}

static uint32_t be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t le32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

static uint64_t le64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

/* The x86-64 slice of a universal or thin file. */
static void find_slice(const uint8_t* file, size_t size, struct image* image) {
  if (size >= 8 && be32(file) == fat_magic) {
    const uint32_t count = be32(file + 4);
    for (uint32_t i = 0; i < count && 8 + 20 * (size_t)(i + 1) <= size; ++i) {
      const uint8_t* arch = file + 8 + 20 * i;
      if (be32(arch) != cpu_type_x86_64) continue;
      const uint32_t offset = be32(arch + 8), length = be32(arch + 12);
      if ((uint64_t)offset + length > size) fail("slice outside the file", NULL);
      image->file = file + offset;
      image->size = length;
      return;
    }
    fail("no x86-64 slice", NULL);
  }
  image->file = file;
  image->size = size;
}

static const struct standin_library* standin_for(const char* install_name) {
  for (size_t i = 0; i < sizeof standins / sizeof standins[0]; ++i) {
    if (strcmp(standins[i]->install_name, install_name) == 0) return standins[i];
  }
  return NULL;
}

static void read_commands(struct image* im) {
  if (im->size < 32 || le32(im->file) != mh_magic_64 || le32(im->file + 4) != cpu_type_x86_64) {
    fail("not an x86-64 Mach-O file", NULL);
  }
  const uint32_t ncmds = le32(im->file + 16), sizeofcmds = le32(im->file + 20);
  if (32 + (uint64_t)sizeofcmds > im->size) fail("load commands outside the file", NULL);
  const uint8_t* at = im->file + 32;
  const uint8_t* end = at + sizeofcmds;
  for (uint32_t i = 0; i < ncmds; ++i) {
    if (at + 8 > end) fail("truncated load command", NULL);
    const uint32_t cmd = le32(at), cmdsize = le32(at + 4);
    if (cmdsize < 8 || at + cmdsize > end) fail("bad load command size", NULL);
    switch (cmd) {
      case lc_segment_64: {
        struct segment s = {le64(at + 24), le64(at + 32), le64(at + 40), le64(at + 48),
                            le32(at + 60)};
        /* Kept in the list even when not mapped (__PAGEZERO): fixups name
           segments by their place among all of them. */
        if (im->segment_count == max_segments) fail("too many segments", NULL);
        if (s.fileoff + s.filesize > im->size || s.filesize > s.vmsize) fail("bad segment", NULL);
        im->segments[im->segment_count++] = s;
        break;
      }
      case lc_load_dylib:
      case lc_load_weak_dylib:
      case lc_reexport_dylib:
      case lc_load_upward_dylib: {
        if (im->dylib_count == max_dylibs) fail("too many libraries", NULL);
        const char* name = (const char*)at + le32(at + 8);
        if (memchr(name, '\0', (size_t)(at + cmdsize - (const uint8_t*)name)) == NULL) {
          fail("library name without an end", NULL);
        }
        im->dylib_names[im->dylib_count] = name;
        im->dylibs[im->dylib_count++] = standin_for(name);
        break;
      }
      case lc_dyld_info:
      case lc_dyld_info_only:
        im->rebase_off = le32(at + 8), im->rebase_size = le32(at + 12);
        im->bind_off = le32(at + 16), im->bind_size = le32(at + 20);
        im->weak_off = le32(at + 24), im->weak_size = le32(at + 28);
        im->lazy_off = le32(at + 32), im->lazy_size = le32(at + 36);
        break;
      case lc_dyld_chained_fixups:
        fail("chained fixups are not supported", NULL);
      case lc_symtab:
        im->symoff = le32(at + 8), im->nsyms = le32(at + 12);
        im->stroff = le32(at + 16), im->strsize = le32(at + 20);
        break;
      case lc_unixthread:
        /* flavor, count, then the x86-64 thread state: rip is its 17th register */
        if (cmdsize < 16 + 17 * 8) fail("short LC_UNIXTHREAD", NULL);
        im->entry = le64(at + 16 + 16 * 8);
        im->has_entry = 1;
        break;
      case lc_main:
        im->entry = le64(at + 8); /* an offset into __TEXT, made an address below */
        im->has_entry = 2;
        break;
      default:
        break;
    }
    at += cmdsize;
  }
  if (im->segment_count == 0 || !im->has_entry) fail("no segments or no entry", NULL);
}

static void map_segments(struct image* im) {
  uint64_t low = UINT64_MAX, high = 0;
  for (uint32_t i = 0; i < im->segment_count; ++i) {
    const struct segment* s = &im->segments[i];
    if (!is_mapped(s)) continue;
    if (s->vmaddr < low) low = s->vmaddr;
    if (s->vmaddr + s->vmsize > high) high = s->vmaddr + s->vmsize;
  }
  void* base = mmap(NULL, high - low, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) fail("cannot map the program", NULL);
  im->base = base;
  im->low = low;
  if (low == UINT64_MAX) fail("no segment to map", NULL);
  for (uint32_t i = 0; i < im->segment_count; ++i) {
    const struct segment* s = &im->segments[i];
    if (!is_mapped(s)) continue;
    memcpy(im->base + (s->vmaddr - low), im->file + s->fileoff, s->filesize);
  }
  if (im->has_entry == 2) {
    for (uint32_t i = 0; i < im->segment_count; ++i) {
      const struct segment* s = &im->segments[i];
      if (is_mapped(s) && s->fileoff == 0) im->entry += s->vmaddr; /* __TEXT */
    }
  }
}

static void protect_segments(const struct image* im) {
  for (uint32_t i = 0; i < im->segment_count; ++i) {
    const struct segment* s = &im->segments[i];
    if (!is_mapped(s)) continue;
    const int prot = (s->initprot & 1 ? PROT_READ : 0) | (s->initprot & 2 ? PROT_WRITE : 0) |
                     (s->initprot & 4 ? PROT_EXEC : 0);
    if (mprotect(im->base + (s->vmaddr - im->low), s->vmsize, prot) != 0) {
      fail("cannot protect a segment", NULL);
    }
  }
}

struct opcodes {
  const uint8_t* at;
  const uint8_t* end;
};

static uint64_t uleb(struct opcodes* o) {
  uint64_t value = 0;
  for (unsigned shift = 0; o->at < o->end; shift += 7) {
    const uint8_t byte = *o->at++;
    if (shift < 64) value |= (uint64_t)(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
  fail("opcodes end inside a number", NULL);
}

static int64_t sleb(struct opcodes* o) {
  uint64_t value = 0;
  unsigned shift = 0;
  uint8_t byte = 0x80;
  while (byte & 0x80) {
    if (o->at >= o->end) fail("opcodes end inside a number", NULL);
    byte = *o->at++;
    if (shift < 64) value |= (uint64_t)(byte & 0x7f) << shift;
    shift += 7;
  }
  if (shift < 64 && (byte & 0x40)) value |= ~(uint64_t)0 << shift;
  return (int64_t)value;
}

static struct opcodes table(const struct image* im, uint32_t off, uint32_t size) {
  if ((uint64_t)off + size > im->size) fail("opcodes outside the file", NULL);
  struct opcodes o = {im->file + off, im->file + off + size};
  return o;
}

/* The place a fixup writes to, checked to lie inside a writable segment. */
static uint64_t* place(const struct image* im, uint64_t segment, uint64_t offset) {
  if (segment >= im->segment_count) fail("fixup in no segment", NULL);
  const struct segment* s = &im->segments[segment];
  if (!is_mapped(s) || offset + 8 > s->vmsize || !(s->initprot & 2)) fail("fixup outside a writable segment", NULL);
  return (uint64_t*)(void*)(im->base + (s->vmaddr - im->low) + offset);
}

static void rebase(const struct image* im) {
  struct opcodes o = table(im, im->rebase_off, im->rebase_size);
  const uint64_t slide = (uint64_t)(uintptr_t)im->base - im->low;
  uint64_t segment = 0, offset = 0;
  while (o.at < o.end) {
    const uint8_t byte = *o.at++;
    const uint8_t op = byte & 0xf0, imm = byte & 0x0f;
    uint64_t times = 0, skip = 0;
    switch (op) {
      case 0x00: return;                                     /* DONE */
      case 0x10: if (imm != 1) fail("rebase of a kind other than pointer", NULL); continue;
      case 0x20: segment = imm, offset = uleb(&o); continue; /* SET_SEGMENT_AND_OFFSET_ULEB */
      case 0x30: offset += uleb(&o); continue;               /* ADD_ADDR_ULEB */
      case 0x40: offset += imm * 8u; continue;               /* ADD_ADDR_IMM_SCALED */
      case 0x50: times = imm; break;                         /* DO_REBASE_IMM_TIMES */
      case 0x60: times = uleb(&o); break;                    /* DO_REBASE_ULEB_TIMES */
      case 0x70: times = 1, skip = uleb(&o); break;          /* DO_REBASE_ADD_ADDR_ULEB */
      case 0x80: times = uleb(&o), skip = uleb(&o); break;   /* ..._ULEB_TIMES_SKIPPING_ULEB */
      default: fail("unknown rebase opcode", NULL);
    }
    for (uint64_t i = 0; i < times; ++i) {
      *place(im, segment, offset) += slide;
      offset += 8 + skip;
    }
  }
}

static void* resolve(const struct image* im, int64_t ordinal, const char* symbol) {
  if (ordinal <= 0 || (uint64_t)ordinal > im->dylib_count) {
    fail("not bound two-level to a library", symbol);
  }
  const struct standin_library* library = im->dylibs[ordinal - 1];
  if (library == NULL) {
    fprintf(stderr, "macho-runner: %s is bound to %s, which has no stand-in here\n", symbol,
            im->dylib_names[ordinal - 1]);
    exit(127);
  }
  for (size_t i = 0; i < library->count; ++i) {
    if (strcmp(library->symbols[i].name, symbol) == 0) return library->symbols[i].address;
  }
  fprintf(stderr, "macho-runner: %s is bound to %s, whose stand-in has no such symbol\n", symbol,
          library->install_name);
  exit(127);
}

/* Normal and lazy bind opcodes alike: lazy tables hold one DONE per entry. */
static void bind(const struct image* im, uint32_t off, uint32_t size, int lazy) {
  struct opcodes o = table(im, off, size);
  int64_t ordinal = 0, addend = 0;
  const char* symbol = NULL;
  uint64_t segment = 0, offset = 0;
  while (o.at < o.end) {
    const uint8_t byte = *o.at++;
    const uint8_t op = byte & 0xf0, imm = byte & 0x0f;
    uint64_t times = 0, skip = 0;
    switch (op) {
      case 0x00: if (!lazy) return; continue;                 /* DONE */
      case 0x10: ordinal = imm; continue;                     /* SET_DYLIB_ORDINAL_IMM */
      case 0x20: ordinal = (int64_t)uleb(&o); continue;       /* SET_DYLIB_ORDINAL_ULEB */
      case 0x30: ordinal = imm ? (int8_t)(0xf0 | imm) : 0; continue; /* SET_DYLIB_SPECIAL_IMM */
      case 0x40:                                              /* SET_SYMBOL_TRAILING_FLAGS_IMM */
        symbol = (const char*)o.at;
        while (o.at < o.end && *o.at) ++o.at;
        if (o.at == o.end) fail("symbol name without an end", NULL);
        ++o.at;
        continue;
      case 0x50: if (imm != 1) fail("bind of a kind other than pointer", symbol); continue;
      case 0x60: addend = sleb(&o); continue;                 /* SET_ADDEND_SLEB */
      case 0x70: segment = imm, offset = uleb(&o); continue;  /* SET_SEGMENT_AND_OFFSET_ULEB */
      case 0x80: offset += uleb(&o); continue;                /* ADD_ADDR_ULEB */
      case 0x90: times = 1; break;                            /* DO_BIND */
      case 0xa0: times = 1, skip = uleb(&o); break;           /* DO_BIND_ADD_ADDR_ULEB */
      case 0xb0: times = 1, skip = imm * 8u; break;           /* DO_BIND_ADD_ADDR_IMM_SCALED */
      case 0xc0: times = uleb(&o), skip = uleb(&o); break;    /* ..._ULEB_TIMES_SKIPPING_ULEB */
      default: fail("unknown bind opcode", NULL);
    }
    if (symbol == NULL) fail("bind without a symbol", NULL);
    void* const address = resolve(im, ordinal, symbol);
    for (uint64_t i = 0; i < times; ++i) {
      *place(im, segment, offset) = (uint64_t)(uintptr_t)address + (uint64_t)addend;
      offset += 8 + skip;
    }
  }
}

/* The address of a symbol the program defines, from its symbol table. */
static void* defined(const struct image* im, const char* name) {
  if ((uint64_t)im->symoff + (uint64_t)im->nsyms * 16 > im->size ||
      (uint64_t)im->stroff + im->strsize > im->size) {
    fail("symbol table outside the file", NULL);
  }
  for (uint32_t i = 0; i < im->nsyms; ++i) {
    const uint8_t* n = im->file + im->symoff + 16 * (size_t)i;
    const uint32_t strx = le32(n);
    if ((n[4] & 0x0e) != 0x0e || strx >= im->strsize) continue; /* N_SECT only */
    if (strcmp((const char*)im->file + im->stroff + strx, name) == 0) {
      return im->base + (le64(n + 8) - im->low);
    }
  }
  fail("the program defines no", name);
}

/* Lays out argc, argv, envp and the apple strings as the kernel does, with
   the stack pointer at argc and 16-byte aligned, and jumps to the entry. */
static _Noreturn void enter(void* entry, int argc, char** argv, const char* path) {
  extern char** environ;
  uint8_t* stack = mmap(NULL, stack_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) fail("cannot map a stack", NULL);
  size_t envc = 0;
  while (environ[envc] != NULL) ++envc;
  char apple[4096];
  snprintf(apple, sizeof apple, "executable_path=%s", path);
  const size_t words = 1 + (size_t)argc + 1 + envc + 1 + 2;
  uintptr_t* sp = (uintptr_t*)(void*)(stack + stack_size / 2);
  sp = (uintptr_t*)((uintptr_t)(sp - words) & ~(uintptr_t)15);
  size_t w = 0;
  sp[w++] = (uintptr_t)argc;
  for (int i = 0; i < argc; ++i) sp[w++] = (uintptr_t)argv[i];
  sp[w++] = 0;
  for (size_t i = 0; i < envc; ++i) sp[w++] = (uintptr_t)environ[i];
  sp[w++] = 0;
  sp[w++] = (uintptr_t)apple;
  sp[w++] = 0;
  __asm__ volatile("movq %0, %%rsp\n\txorl %%ebp, %%ebp\n\tjmpq *%1" : : "r"(sp), "r"(entry) : "memory");
  __builtin_unreachable();
}

int main(int argc, char** argv) {
  int first = 1;
  long calls = 0;
  if (argc > 2 && strcmp(argv[1], "--calls") == 0) {
    calls = strtol(argv[2], NULL, 10);
    first = 3;
  }
  if (first >= argc || (first == 3 && calls <= 0)) {
    fputs("usage: macho-runner [--calls N] PROGRAM [ARGUMENT...]\n", stderr);
    return 127;
  }
  const int fd = open(argv[first], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) fail("cannot open", argv[first]);
  const uint8_t* file = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (file == MAP_FAILED) fail("cannot read", argv[first]);

  static struct image im;
  find_slice(file, (size_t)st.st_size, &im);
  read_commands(&im);
  map_segments(&im);
  rebase(&im);
  bind(&im, im.bind_off, im.bind_size, 0);
  bind(&im, im.weak_off, im.weak_size, 0);
  bind(&im, im.lazy_off, im.lazy_size, 1);
  protect_segments(&im);

  if (calls == 0 && im.has_entry == 1) {
    enter(im.base + (im.entry - im.low), argc - first, argv + first, argv[first]);
  }
  if (calls == 0) { /* LC_MAIN: the loader calls main as a function and exits with its result */
    int (*entry_main)(int, char**) = (int (*)(int, char**))(void*)(im.base + (im.entry - im.low));
    exit(entry_main(argc - first, argv + first));
  }

  int (*program_main)(int, char**) = (int (*)(int, char**))defined(&im, "_main");
  for (long i = 0; i < calls; ++i) program_main(argc - first, argv + first);
  fflush(stdout);
  const char* report = getenv("MACHO_RUNNER_HEAP");
  if (report != NULL) {
    FILE* f = fopen(report, "w");
    if (f == NULL) fail("cannot write", report);
    fprintf(f, "%zu\n", mallinfo2().uordblks);
    fclose(f);
  }
  return 0;
}
