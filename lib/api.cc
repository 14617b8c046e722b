// SPDX-License-Identifier: MIT
// The C interface of include/iconv.h over the engine and the registry.
#include <cerrno>
#include <new>

#include "engine.h"
#include "iconv.h"
#include "registry.h"

using versyn::Engine;

extern "C" {

int _versyn_version = _VERSYN_VERSION;

// The descriptor handed back is a heap-allocated Engine that the caller owns until iconv_close().
// Failure gives (iconv_t)-1 with errno set, and both catch clauses turn exceptions into that form,
// so that none reaches a C caller.
iconv_t iconv_open(const char* tocode, const char* fromcode) {
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);
  if (!tocode || !fromcode) {
    errno = EINVAL;
    return failed;
  }
  try {
    versyn::SplitName to = versyn::split_suffixes(tocode);
    versyn::SplitName from = versyn::split_suffixes(fromcode);  // suffixes ignored here
    const versyn::Encoding* t = versyn::find_encoding(to.base.c_str());
    const versyn::Encoding* f = versyn::find_encoding(from.base.c_str());
    if (!t || !f) {
      errno = EINVAL;
      return failed;
    }
    // The engine takes the source encoding first, the reverse of this function's own parameter
    // order.
    auto* e = new Engine(*f, *t, to.translit, to.ignore);
    if (!e->ok()) {
      delete e;
      errno = EINVAL;
      return failed;
    }
    return e;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  } catch (...) {
    errno = EINVAL;
  }
  return failed;
}

// Only null and the (iconv_t)-1 of a failed iconv_open() are turned away, with EBADF; any other
// value is taken to be a live Engine.
static Engine* engine_of(iconv_t cd) {
  if (!cd || cd == reinterpret_cast<iconv_t>(-1)) {
    errno = EBADF;
    return nullptr;
  }
  return static_cast<Engine*>(cd);
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf,
             size_t* outbytesleft) {
  Engine* e = engine_of(cd);
  if (!e) return static_cast<size_t>(-1);

  // Without a usable output buffer, out points at a dummy byte with zero room, so the engine gets
  // a non-null pointer it has no room to write through.
  const bool have_out = outbuf && *outbuf && outbytesleft;
  unsigned char none = 0;
  unsigned char* out = have_out ? reinterpret_cast<unsigned char*>(*outbuf) : &none;
  size_t outleft = have_out ? *outbytesleft : 0;

  size_t r;
  // No input means a return to the initial state: with an output buffer flush() gets the room to
  // write in, without one the state is just reset.
  if (!inbuf || !*inbuf) {
    if (!have_out) {
      e->reset();
      return 0;
    }
    r = e->flush(out, outleft);
  } else {
    if (!inbytesleft) {
      errno = EINVAL;
      return static_cast<size_t>(-1);
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(*inbuf);
    size_t inleft = *inbytesleft;
    if (have_out) e->set_caller_output(outbuf, outbytesleft);
    // Memory the conversion needs on its way (a replacement's decoder, a snapshot) may be
    // refused: the call fails with what it converted so far, not the caller's process.
    try {
      r = e->convert(in, inleft, out, outleft);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      r = static_cast<size_t>(-1);
    }
    // Reached after a bad_alloc too, so the engine does not keep pointers to the caller's
    // variables beyond this call. The positions below are stored even when r is -1: if 4 of 10
    // bytes were consumed, *inbytesleft becomes 6.
    e->set_caller_output(nullptr, nullptr);
    *inbuf = const_cast<char*>(reinterpret_cast<const char*>(in));
    *inbytesleft = inleft;
  }
  if (have_out) {
    *outbuf = reinterpret_cast<char*>(out);
    *outbytesleft = outleft;
  }
  return r;
}

int iconv_close(iconv_t cd) {
  if (Engine* e = engine_of(cd)) {
    delete e;
    return 0;
  }
  return -1;
}

int versynctl(iconv_t cd, int request, void* argument) {
  Engine* e = engine_of(cd);
  return e ? e->control(request, argument) : -1;
}

void versynlist(int (*do_one)(unsigned int namescount, const char* const* names, void* data),
                void* data) {
  if (do_one) versyn::list_encodings(do_one, data);
}

// An unknown name, or a lookup that runs out of memory, gives back the caller's own pointer,
// suffixes included.
const char* iconv_canonicalize(const char* name) {
  if (!name) return name;
  try {
    const versyn::Encoding* e = versyn::find_encoding(versyn::split_suffixes(name).base.c_str());
    return e ? e->name : name;
  } catch (const std::bad_alloc&) {
    return name;
  }
}

}  // extern "C"
