// Signing an account out when its service refuses the saved sign-in for good (a revoked or expired
// refresh token): the client goes, the account's button offers the sign-in again, and the save at
// exit stores no sign-in for it.
#pragma once

#include <memory>
#include <string>

namespace dalvo {

namespace cloud {
class google_calendar_client;
class google_credentials;
class microsoft_calendar_client;
class textbackend;
}  // namespace cloud

// Each acts only on what is still current: a sign-in made meanwhile stays.
void sign_out_google(const std::shared_ptr<cloud::google_calendar_client>& client, const std::string& why);
void sign_out_microsoft(const std::shared_ptr<cloud::microsoft_calendar_client>& account, const std::string& why);
// The saved Google credentials that the start-up restore could not refresh.
void forget_google_sign_in(const std::shared_ptr<cloud::google_credentials>& credentials, const std::string& why);

// Relabels an account's button ("google" or "microsoft") and repaints the window, on the toolkit
// thread; nothing when there is no window or it is closing.
void relabel_account(const std::string& account, const std::string& label);

}  // namespace dalvo
