// The two sign-ins as auth.dat keeps them: each the serialised credentials of its client, or none.
#pragma once

#include "dalvo/codec.hpp"

namespace dalvo {

codec::sign_in google_sign_in_bytes();
codec::sign_in microsoft_sign_in_bytes();
// Put a saved sign-in back into `persk::google_code` / `persk::microsoft_code`.
void restore_google_sign_in(const codec::sign_in& saved);
void restore_microsoft_sign_in(const codec::sign_in& saved);

}  // namespace dalvo
