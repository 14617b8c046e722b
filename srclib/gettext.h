// SPDX-License-Identifier: MIT
// Message translation through the system's gettext.
#ifndef SRCLIB_GETTEXT_H
#define SRCLIB_GETTEXT_H

#include <libintl.h>

// _("...") translates now; N_("...") only marks a text for extraction.
#define _(msgid) gettext(msgid)
#define N_(msgid) msgid

#endif
