#include "dalvo/cloud_copies.hpp"

#include <stdexcept>

namespace dalvo {

void make_google_copies(persk::event_record&, cloud::google_calendar_client&) {
    throw std::logic_error("Google copies are not available in this build");
}

void make_outlook_copies(persk::event_record&, cloud::microsoft_calendar_client&) {
    throw std::logic_error("Outlook copies are not available in this build");
}

}  // namespace dalvo
