// SPDX-License-Identifier: MIT
// Allocation that ends the process instead of returning null.
#include "xmalloc.h"

#include <stdlib.h>

#include "error.h"
#include "gettext.h"

int xmalloc_exit_failure = 1;

// malloc(0) may legitimately return null; that is not exhaustion.
static void *fixup_null_alloc(size_t n) {
  void *p = nullptr;
  if (n == 0) p = malloc(1);
  if (p == nullptr) xalloc_die();
  return p;
}

void *xmalloc(size_t n) {
  void *p = malloc(n);
  if (p == nullptr) p = fixup_null_alloc(n);
  return p;
}

void xalloc_die(void) {
  // The translation is an argument, not the format: a catalogue entry holding a '%'
  // must not be able to make vfprintf read arguments that were never passed.
  error(xmalloc_exit_failure, 0, "%s", _("memory exhausted"));
  exit(1);
}
