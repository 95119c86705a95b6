#pragma once
// The endpoints' logic, free of HTTP: decoded form fields in, a JSON answer out. The
// HTTP front end (http_server.h) only decodes requests and sends these answers, so tests
// call this class directly.
//
// Every endpoint that takes "user_id" answers a failure and writes nothing when the id
// is empty or unknown. A handler may throw (storage or disk failure); the front end turns
// that into InternalError().

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/answer.h"
#include "server/form.h"
#include "server/png_check.h"
#include "server/storage.h"

namespace server {

class MediaStore;

// The path under which pictures are served; the front end routes it to the media folder.
inline constexpr std::string_view kMediaPath = "/tullo/media/";
inline constexpr std::string_view kApiPath = "/tullo/api/";

struct ApiSettings {
    // Absolute address of this server as clients reach it, without a trailing slash
    // (for example https://tullo.example.org); picture addresses start with it.
    std::string publicUrl = "http://127.0.0.1:8080";
    std::uint64_t maxUploadBytes = 10'000'000;  // 10 MB
    PngLimits pngLimits;
};

class Api {
  public:
    Api(Storage& storage, MediaStore& media, ApiSettings settings);

    // Only before the server starts serving (it is fixed once the port is known).
    void SetPublicUrl(std::string publicUrl);

    Answer GenerateId();
    Answer GetWallPost(const Form& form);
    Answer GetClothes();
    Answer WallPostLikeDislike(const Form& form);
    // `picture`: the bytes of the "post_image" file part, if the request had one.
    Answer AddWallPost(const Form& form, std::optional<std::string_view> picture);
    Answer CouponValidate(const Form& form);
    Answer ProductPurchase(const Form& form);

    // For GET /healthz: 200 when the storage answers and holds the catalogue.
    Answer Health();

    std::string PictureUrl(std::string_view pictureName) const;

  private:
    std::optional<UserKey> FindUser(const Form& form);

    Storage& storage_;
    MediaStore& media_;
    ApiSettings settings_;

    // The catalogue answer for the catalogue last read. The catalogue is still read on every
    // request (an admin command in another process may change it); only building the same
    // JSON again is skipped, which is most of the cost of "getClothes".
    std::mutex catalogueMutex_;
    std::vector<CatalogueItem> catalogueItems_;
    std::string catalogueBody_;
};

}  // namespace server
