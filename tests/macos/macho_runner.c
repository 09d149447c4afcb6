/* SPDX-License-Identifier: MIT
   Runs a macOS program on Linux, for the tests: picks the slice of the
   architecture it was built for (as the system's loader does), maps its
   segments, applies its rebase and bind opcodes, binds each import two-level
   to the shim for the library the import names (and refuses any other),
   and enters the program at its LC_UNIXTHREAD entry, with a stack laid out
   as the kernel lays it out, or at its LC_MAIN entry, called as dyld calls
   main. Lazy pointers are left pointing into the program's own
   __stub_helper, which binds each import on its first call through our
   dyld_stub_binder, as on a Mac. The program's code stays unexecutable until
   its first instruction runs, which must be its entry.

   usage: macho-runner [OPTION...] PROGRAM [ARGUMENT...]
     --eager         bind every lazy pointer before the program starts
     --calls N       call the program's main N times in this process, then
                     write the heap in use to the file MACHO_RUNNER_HEAP names
     --enter-at SYM  enter at the program's SYM, called as main, in place of
                     its entry (the entry check refuses it)
   MACHO_RUNNER_LAZY_BINDS names a file that gets each lazily bound symbol,
   one a line, in the order bound. The runner's own failures are told on
   stderr with status 127. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runner_arch.h"
#include "shim_library.h"

enum {
  fat_magic = 0xcafebabe,
  mh_magic_64 = 0xfeedfacf,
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

static const struct shim_library* const shims[] = {&shim_libsystem, &shim_libobjc, &shim_foundation,
                                                   &shim_iokit};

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
  const struct shim_library* dylibs[max_dylibs]; /* by ordinal - 1 */
  const char* dylib_names[max_dylibs];
  uint32_t dylib_count;
  uint32_t rebase_off, rebase_size, bind_off, bind_size, weak_off, weak_size, lazy_off, lazy_size;
  uint32_t symoff, nsyms, stroff, strsize;
  uint64_t entry; /* unslid address */
  enum { no_entry, thread_entry, main_entry } entry_kind;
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

/* The slice of this runner's architecture, from a universal or thin file. */
static void find_slice(const uint8_t* file, size_t size, struct image* image) {
  if (size >= 8 && be32(file) == fat_magic) {
    const uint32_t count = be32(file + 4);
    for (uint32_t i = 0; i < count && 8 + 20 * (size_t)(i + 1) <= size; ++i) {
      const uint8_t* arch = file + 8 + 20 * i;
      if (be32(arch) != macho_cpu_type) continue;
      const uint32_t offset = be32(arch + 8), length = be32(arch + 12);
      if ((uint64_t)offset + length > size) fail("slice outside the file", NULL);
      image->file = file + offset;
      image->size = length;
      return;
    }
    fail("no slice for", macho_arch_name);
  }
  image->file = file;
  image->size = size;
}

static const struct shim_library* shim_for(const char* install_name) {
  for (size_t i = 0; i < sizeof shims / sizeof shims[0]; ++i) {
    if (strcmp(shims[i]->install_name, install_name) == 0) return shims[i];
  }
  return NULL;
}

static void read_commands(struct image* im) {
  if (im->size < 32 || le32(im->file) != mh_magic_64 || le32(im->file + 4) != macho_cpu_type) {
    fail("not a Mach-O file for", macho_arch_name);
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
        im->dylibs[im->dylib_count++] = shim_for(name);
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
      case lc_unixthread: {
        const char* why = NULL;
        im->entry = macho_thread_entry(at, cmdsize, &why);
        if (why != NULL) fail(why, NULL);
        im->entry_kind = thread_entry;
        break;
      }
      case lc_main:
        if (cmdsize < 24) fail("short LC_MAIN", NULL);
        im->entry = le64(at + 8); /* an offset into __TEXT, made an address below */
        im->entry_kind = main_entry;
        break;
      default:
        break;
    }
    at += cmdsize;
  }
  if (im->segment_count == 0 || im->entry_kind == no_entry) fail("no segments or no entry", NULL);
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
  if (im->entry_kind == main_entry) {
    for (uint32_t i = 0; i < im->segment_count; ++i) {
      const struct segment* s = &im->segments[i];
      if (is_mapped(s) && s->fileoff == 0) im->entry += s->vmaddr; /* __TEXT */
    }
  }
}

/* Each segment's own protection, execution held back unless may_run. */
static void protect_segments(const struct image* im, int may_run) {
  for (uint32_t i = 0; i < im->segment_count; ++i) {
    const struct segment* s = &im->segments[i];
    if (!is_mapped(s)) continue;
    const int prot = (s->initprot & 1 ? PROT_READ : 0) | (s->initprot & 2 ? PROT_WRITE : 0) |
                     (s->initprot & 4 && may_run ? PROT_EXEC : 0);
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
  if (!is_mapped(s) || offset + 8 > s->vmsize || !(s->initprot & 2))
    fail("fixup outside a writable segment", NULL);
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
      case 0x00:
        return; /* DONE */
      case 0x10:
        if (imm != 1) fail("rebase of a kind other than pointer", NULL);
        continue;
      case 0x20:
        segment = imm, offset = uleb(&o);
        continue; /* SET_SEGMENT_AND_OFFSET_ULEB */
      case 0x30:
        offset += uleb(&o);
        continue; /* ADD_ADDR_ULEB */
      case 0x40:
        offset += imm * 8u;
        continue; /* ADD_ADDR_IMM_SCALED */
      case 0x50:
        times = imm;
        break; /* DO_REBASE_IMM_TIMES */
      case 0x60:
        times = uleb(&o);
        break; /* DO_REBASE_ULEB_TIMES */
      case 0x70:
        times = 1, skip = uleb(&o);
        break; /* DO_REBASE_ADD_ADDR_ULEB */
      case 0x80:
        times = uleb(&o), skip = uleb(&o);
        break; /* ..._ULEB_TIMES_SKIPPING_ULEB */
      default:
        fail("unknown rebase opcode", NULL);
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
  const struct shim_library* library = im->dylibs[ordinal - 1];
  if (library == NULL) {
    fprintf(stderr, "macho-runner: %s is bound to %s, which has no shim here\n", symbol,
            im->dylib_names[ordinal - 1]);
    exit(127);
  }
  for (size_t i = 0; i < library->count; ++i) {
    if (strcmp(library->symbols[i].name, symbol) == 0) return library->symbols[i].address;
  }
  fprintf(stderr, "macho-runner: %s is bound to %s, whose shim has no such symbol\n", symbol,
          library->install_name);
  exit(127);
}

/* Applies bind opcodes from off, normal and lazy alike, up to the first DONE
   or, with through_done, to the end: a lazy table holds one DONE after each
   import. Returns the address bound last, and its symbol in *symbol. */
static void* bind(const struct image* im, uint32_t off, uint32_t size, int through_done,
                  const char** symbol_bound) {
  struct opcodes o = table(im, off, size);
  int64_t ordinal = 0, addend = 0;
  const char* symbol = NULL;
  void* address = NULL;
  uint64_t segment = 0, offset = 0;
  while (o.at < o.end) {
    const uint8_t byte = *o.at++;
    const uint8_t op = byte & 0xf0, imm = byte & 0x0f;
    uint64_t times = 0, skip = 0;
    switch (op) {
      case 0x00:
        if (!through_done) o.at = o.end;
        continue; /* DONE */
      case 0x10:
        ordinal = imm;
        continue; /* SET_DYLIB_ORDINAL_IMM */
      case 0x20:
        ordinal = (int64_t)uleb(&o);
        continue; /* SET_DYLIB_ORDINAL_ULEB */
      case 0x30:
        ordinal = imm ? (int8_t)(0xf0 | imm) : 0;
        continue; /* SET_DYLIB_SPECIAL_IMM */
      case 0x40:  /* SET_SYMBOL_TRAILING_FLAGS_IMM */
        symbol = (const char*)o.at;
        while (o.at < o.end && *o.at) ++o.at;
        if (o.at == o.end) fail("symbol name without an end", NULL);
        ++o.at;
        continue;
      case 0x50:
        if (imm != 1) fail("bind of a kind other than pointer", symbol);
        continue;
      case 0x60:
        addend = sleb(&o);
        continue; /* SET_ADDEND_SLEB */
      case 0x70:
        segment = imm, offset = uleb(&o);
        continue; /* SET_SEGMENT_AND_OFFSET_ULEB */
      case 0x80:
        offset += uleb(&o);
        continue; /* ADD_ADDR_ULEB */
      case 0x90:
        times = 1;
        break; /* DO_BIND */
      case 0xa0:
        times = 1, skip = uleb(&o);
        break; /* DO_BIND_ADD_ADDR_ULEB */
      case 0xb0:
        times = 1, skip = imm * 8u;
        break; /* DO_BIND_ADD_ADDR_IMM_SCALED */
      case 0xc0:
        times = uleb(&o), skip = uleb(&o);
        break; /* ..._ULEB_TIMES_SKIPPING_ULEB */
      default:
        fail("unknown bind opcode", NULL);
    }
    if (symbol == NULL) fail("bind without a symbol", NULL);
    address = resolve(im, ordinal, symbol);
    for (uint64_t i = 0; i < times; ++i) {
      *place(im, segment, offset) = (uint64_t)(uintptr_t)address + (uint64_t)addend;
      offset += 8 + skip;
    }
    if (symbol_bound != NULL) *symbol_bound = symbol;
  }
  return address;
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

/* The program run, for the stub binder and the entry check. */
static struct image program;
static int lazy_binds = -1; /* MACHO_RUNNER_LAZY_BINDS, when set */

/* Whether address lies in a mapped, writable segment of the program. */
static int in_writable_segment(const struct image* im, const void* address) {
  for (uint32_t i = 0; i < im->segment_count; ++i) {
    const struct segment* s = &im->segments[i];
    const uint8_t* start = im->base + (s->vmaddr - im->low);
    if (is_mapped(s) && (s->initprot & 2) && (const uint8_t*)address >= start &&
        (const uint8_t*)address < start + s->vmsize) {
      return 1;
    }
  }
  return 0;
}

void* macho_bind_lazy(uint64_t offset, const void* cache) {
  if (offset >= program.lazy_size) fail("lazy binding offset outside the lazy opcodes", NULL);
  if (!in_writable_segment(&program, cache)) fail("stub helper passed no __dyld_private", NULL);
  const char* symbol = NULL;
  void* const address = bind(&program, program.lazy_off + (uint32_t)offset,
                             program.lazy_size - (uint32_t)offset, 0, &symbol);
  if (symbol == NULL) fail("lazy binding opcodes that bind nothing", NULL);
  if (lazy_binds >= 0) {
    const size_t length = strlen(symbol);
    if (write(lazy_binds, symbol, length) != (ssize_t)length || write(lazy_binds, "\n", 1) != 1) {
      fail("cannot write the lazy binds", NULL);
    }
  }
  return address;
}

/* Where the program's first instruction must run. */
static const uint8_t* first_instruction;

/* The first fault in the program's code, held back unexecutable until now:
   its first instruction, which must be first_instruction. Nothing of the
   program has run, so the runner's state is its own and stdio safe here. */
static void on_first_instruction(int signal_number, siginfo_t* info, void* context) {
  (void)signal_number;
  (void)context;
  const uint8_t* const at = info->si_addr;
  if (at != first_instruction) {
    fprintf(stderr,
            "macho-runner: the program's first instruction ran at %#llx, not at its entry %#llx\n",
            (unsigned long long)(at - program.base + program.low),
            (unsigned long long)(first_instruction - program.base + program.low));
    _exit(127);
  }
  protect_segments(&program, 1);
}

/* Protects the program's segments, its code unexecutable until its first
   instruction runs, which must be at first; the check is made once. */
static void hold_back_code(const uint8_t* first) {
  first_instruction = first;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_first_instruction;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, NULL) != 0) fail("cannot watch the first instruction", NULL);
  protect_segments(&program, 0);
}

/* The apple strings dyld and the kernel pass after envp. */
static char apple_path[4096];
static char* apple[] = {apple_path, NULL};

/* Lays out argc, argv, envp and the apple strings as the kernel does, with
   the stack pointer at argc and 16-byte aligned, and starts the thread. */
static _Noreturn void enter_thread(const void* entry, int argc, char** argv) {
  extern char** environ;
  uint8_t* stack = mmap(NULL, stack_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) fail("cannot map a stack", NULL);
  size_t envc = 0;
  while (environ[envc] != NULL) ++envc;
  const size_t words = 1 + (size_t)argc + 1 + envc + 1 + 2;
  uintptr_t* sp = (uintptr_t*)(void*)(stack + stack_size / 2);
  sp = (uintptr_t*)((uintptr_t)(sp - words) & ~(uintptr_t)15);
  size_t w = 0;
  sp[w++] = (uintptr_t)argc;
  for (int i = 0; i < argc; ++i) sp[w++] = (uintptr_t)argv[i];
  sp[w++] = 0;
  for (size_t i = 0; i < envc; ++i) sp[w++] = (uintptr_t)environ[i];
  sp[w++] = 0;
  sp[w++] = (uintptr_t)apple[0];
  sp[w++] = 0;
  macho_start_thread(entry, sp);
}

typedef int main_function(int, char**, char**, char**);

int main(int argc, char** argv) {
  extern char** environ;
  int first = 1, eager = 0, usage = 0;
  long calls = 0;
  const char* enter_at = NULL;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0 && !usage; ++first) {
    const int has_value = first + 1 < argc;
    if (strcmp(argv[first], "--eager") == 0) {
      eager = 1;
    } else if (strcmp(argv[first], "--calls") == 0 && has_value) {
      calls = strtol(argv[++first], NULL, 10);
      usage = calls <= 0;
    } else if (strcmp(argv[first], "--enter-at") == 0 && has_value) {
      enter_at = argv[++first];
    } else {
      usage = 1;
    }
  }
  if (usage || first >= argc) {
    fputs("usage: macho-runner [--eager] [--calls N] [--enter-at SYMBOL] PROGRAM [ARGUMENT...]\n",
          stderr);
    return 127;
  }
  const int fd = open(argv[first], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) fail("cannot open", argv[first]);
  const uint8_t* file = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (file == MAP_FAILED) fail("cannot read", argv[first]);
  snprintf(apple_path, sizeof apple_path, "executable_path=%s", argv[first]);
  const char* binds_file = getenv("MACHO_RUNNER_LAZY_BINDS");
  if (binds_file != NULL) {
    lazy_binds = open(binds_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (lazy_binds < 0) fail("cannot write", binds_file);
  }

  struct image* const im = &program;
  find_slice(file, (size_t)st.st_size, im);
  read_commands(im);
  map_segments(im);
  rebase(im);
  bind(im, im->bind_off, im->bind_size, 0, NULL);
  bind(im, im->weak_off, im->weak_size, 0, NULL);
  if (eager) bind(im, im->lazy_off, im->lazy_size, 1, NULL);

  const uint8_t* const entry = im->base + (im->entry - im->low);
  const int program_argc = argc - first;
  char** const program_argv = argv + first;
  if (calls > 0) {
    /* main, called again and again: there the program is entered on purpose. */
    main_function* const program_main = (main_function*)defined(im, "_main");
    hold_back_code((const uint8_t*)program_main);
    for (long i = 0; i < calls; ++i) program_main(program_argc, program_argv, environ, apple);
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
  hold_back_code(entry);
  if (enter_at != NULL) {
    main_function* const elsewhere = (main_function*)defined(im, enter_at);
    exit(elsewhere(program_argc, program_argv, environ, apple));
  }
  if (im->entry_kind == thread_entry) enter_thread(entry, program_argc, program_argv);
  /* LC_MAIN: dyld calls main as a function and exits with its result. */
  exit(((main_function*)(const void*)entry)(program_argc, program_argv, environ, apple));
}
