// Preparing a relaxation instance again after a user's callback changed it
// (bnb/callback_update.h).
#include "bnb/callback_update.h"

#include <new>

#include "core/context.h"

namespace vorano {

// The initializers save the old callback, user data and level before the body overwrites them. The
// level is only ever raised, and vc must outlive this object.
CapturedOutput::CapturedOutput(VR_context *vc)
    : vc_(vc), puts_(vc->puts_callback), user_(vc->puts_user_data), outlev_(vc->opt.outlev)
{
    vc->puts_callback = &CapturedOutput::append;
    // The instance now holds a pointer to a member of this object, so the object must stay in
    // place until the destructor restores the settings.
    vc->puts_user_data = &text_;
    if (vc->opt.outlev < VR_OUTLEV_SUMMARY) vc->opt.outlev = VR_OUTLEV_SUMMARY;
}

CapturedOutput::~CapturedOutput()
{
    vc_->puts_callback = puts_;
    vc_->puts_user_data = user_;
    vc_->opt.outlev = outlev_;
}

// Only an ERROR at the start of a line counts, and everything after it is kept: "Read\nERROR a\nb"
// yields "ERROR a\nb". Without one the whole text is returned.
std::string CapturedOutput::errors() const
{
    const size_t at = text_.rfind("ERROR", 0) == 0 ? 0 : text_.find("\nERROR");
    return at == std::string::npos ? text_ : text_.substr(at == 0 ? 0 : at + 1);
}

int CapturedOutput::append(const char *text, void *user)
{
    if (text != nullptr) static_cast<std::string *>(user)->append(text);
    return 0;
}

CallbackRefused::CallbackRefused(const char *callback, int code, const std::string &message)
    : std::runtime_error(std::string("A constraint of the ") + callback + " callback was refused."),
      callback(callback),
      code(code),
      message(message)
{
}

std::string CallbackRefused::report() const
{
    return std::string("A constraint added by the ") + callback + " callback was refused:\n" +
           (message.empty() ? "VR_update returned " + std::to_string(code) + ".\n" : message);
}

void update_after_callback(VR_context *sub, const char *callback)
{
    int rc = 0;
    std::string message;
    {
        // The inner scope restores the instance's output settings before anything is thrown. The
        // message has to be fetched inside it, because the captured text is destroyed with the
        // object.
        CapturedOutput output(sub);
        rc = VR_update(sub);
        if (rc != 0) message = output.errors();
    }
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0) throw CallbackRefused(callback, rc, message);
}

}  // namespace vorano
