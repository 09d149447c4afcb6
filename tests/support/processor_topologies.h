/* SPDX-License-Identifier: MIT
   Processor topologies as the systems describe them, with the core kinds of
   the recorded processors (data/cpuid), and what the library is to bind a
   helper to on each: shared by the Linux (sysfs) and Windows (processor
   information) tests. C99. */
#ifndef PROCESSOR_TOPOLOGIES_H
#define PROCESSOR_TOPOLOGIES_H

/* A core: its first logical processor, how many it has, its type (0 on a
   processor of one type, 1 performance, 2 efficiency) and which of the
   topology's last-level caches it has (-1: none). */
typedef struct topology_core {
  unsigned first, threads, type;
  int cache;
} topology_core;

typedef struct topology {
  const char* name;
  unsigned core_count;
  topology_core cores[16];
  unsigned cache_kb[2]; /* each last-level cache's size */
} topology;

static const topology topologies[] = {
    {"one kind, 4 cores with 2 threads",
     4,
     {{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}},
     {16384, 0}},
    /* 6 performance cores with 2 threads, 8 efficiency cores, one L3. */
    {"i7-12700H",
     14,
     {{0, 2, 1, 0},
      {2, 2, 1, 0},
      {4, 2, 1, 0},
      {6, 2, 1, 0},
      {8, 2, 1, 0},
      {10, 2, 1, 0},
      {12, 1, 2, 0},
      {13, 1, 2, 0},
      {14, 1, 2, 0},
      {15, 1, 2, 0},
      {16, 1, 2, 0},
      {17, 1, 2, 0},
      {18, 1, 2, 0},
      {19, 1, 2, 0}},
     {24576, 0}},
    /* The same, and 2 low-power efficiency cores without the L3. */
    {"Core Ultra 7 155H",
     16,
     {{0, 2, 1, 0},
      {2, 2, 1, 0},
      {4, 2, 1, 0},
      {6, 2, 1, 0},
      {8, 2, 1, 0},
      {10, 2, 1, 0},
      {12, 1, 2, 0},
      {13, 1, 2, 0},
      {14, 1, 2, 0},
      {15, 1, 2, 0},
      {16, 1, 2, 0},
      {17, 1, 2, 0},
      {18, 1, 2, 0},
      {19, 1, 2, 0},
      {20, 1, 2, -1},
      {21, 1, 2, -1}},
     {24576, 0}},
    /* Two sockets of one model: an L3 each, of one size. */
    {"two sockets",
     8,
     {{0, 2, 0, 0},
      {2, 2, 0, 0},
      {4, 2, 0, 0},
      {6, 2, 0, 0},
      {8, 2, 0, 1},
      {10, 2, 0, 1},
      {12, 2, 0, 1},
      {14, 2, 0, 1}},
     {32768, 32768}},
};

enum { topology_count = sizeof topologies / sizeof topologies[0] };

/* The processors (cpulists) the system confines the caller to and the
   caller's own binding, and the helper's binding expected ("": none), and
   where core types go untold (Windows 7) by the L3 alone. */
typedef struct binding_case {
  unsigned topology;
  const char *confined, *own, *expected, *by_cache_alone;
} binding_case;

static const binding_case binding_cases[] = {
    {0, "0-7", "0-7", "", ""},
    {0, "2-5", "3", "", ""},
    {1, "0-19", "0-19", "0-11", ""},
    /* Bound to efficiency cores by choice: processor 0's kind all the same. */
    {1, "0-19", "12-19", "0-11", ""},
    /* Confined by the system: the part of processor 0's kind it may use... */
    {1, "4-15", "13", "4-11", ""},
    /* ...else the kind of the confinement's lowest, whatever its own binding. */
    {1, "12-19", "14-15", "12-19", ""},
    {2, "0-21", "0-21", "0-11", "0-19"},
    {2, "0-21", "20-21", "0-11", "0-19"},
    /* The two efficiency kinds stay apart. */
    {2, "12-21", "12-21", "12-19", "12-19"},
    {2, "12-21", "20-21", "12-19", "12-19"},
    {3, "0-15", "0-15", "", ""},
    {3, "8-15", "8", "", ""},
};

enum { binding_case_count = sizeof binding_cases / sizeof binding_cases[0] };

#endif
