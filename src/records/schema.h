/*
 * Specializes Describe for each record and DescribeOptions for each dialog options type; each
 * holds a constexpr tuple that the generic readers and writers walk. A field pairs a JSON key with
 * a member pointer and an Absent rule, flatten splices in another record's fields, and option adds
 * a conversion function and an Unset rule. The requests and the file dialogs build their lists
 * from shared functions, so a single edit changes both records.
 */
#pragma once

// Every record's fields, declared once (internal to src/records). The order of each list is the
// order of the keys in the written forms, of the elements of the array form, and in which absent
// required keys are looked for.

#include "records/describe.h"
#include "records/gallery.h"
#include "records/option_codec.h"
#include "records/options.h"
#include "records/picture.h"
#include "records/requests.h"
#include "records/settings.h"
#include "records/values.h"

#include <tuple>

namespace vellomar::records::detail {

// These are the Absent rules as the readers apply them. A missing required key fails the read, and
// an absent optional one leaves the member as it was. A defaulted one does the same and may also
// be the missing tail of an array form.
inline constexpr Absent required = Absent::Error;
inline constexpr Absent optional = Absent::None;
inline constexpr Absent defaulted = Absent::Default;

// Gallery: the content of metadata.json.
template <>
struct Describe<Gallery> {
    static constexpr std::string_view name = "Gallery";
    // The two defaulted fields come last, so an array form may stop after thumbnailUrl, at 13
    // elements. Moving a defaulted field earlier would make every later element mandatory again.
    static constexpr std::tuple fields{
        field("id", &Gallery::id, required),
        field("galleryId", &Gallery::gallery_id, required),
        field("name", &Gallery::name, required),
        field("description", &Gallery::description, optional),
        field("galleryDate", &Gallery::gallery_date, optional),
        field("isPublic", &Gallery::is_public, required),
        field("hasPassword", &Gallery::has_password, required),
        field("createdAt", &Gallery::created_at, required),
        field("pictureCount", &Gallery::picture_count, required),
        field("defaultPicturePrice", &Gallery::default_picture_price, optional),
        field("syncedToCloud", &Gallery::synced_to_cloud, required),
        field("thumbnailPictureId", &Gallery::thumbnail_picture_id, optional),
        field("thumbnailUrl", &Gallery::thumbnail_url, optional),
        field("shouldSync", &Gallery::should_sync, defaulted),
        field("syncedPictures", &Gallery::synced_pictures, defaulted),
    };
};

// Picture (written only).
template <>
struct Describe<Picture> {
    static constexpr std::string_view name = "Picture";
    // Written in this order, a picture's text begins with id and ends with syncedToCloud. price is
    // the one optional member.
    static constexpr std::tuple fields{
        field("id", &Picture::id, required),
        field("referenceNumber", &Picture::reference_number, required),
        field("originalFileName", &Picture::original_file_name, required),
        field("thumbnailPath", &Picture::thumbnail_path, required),
        field("price", &Picture::price, optional),
        field("uploadDate", &Picture::upload_date, required),
        field("syncedToCloud", &Picture::synced_to_cloud, required),
    };
};

template <>
struct Describe<GalleryWithPictures> {
    static constexpr std::string_view name = "GalleryWithPictures";
    // flatten puts the gallery's keys directly in this object rather than under a key of their
    // own. Because it is listed first, they precede pictures.
    static constexpr std::tuple fields{
        flatten(&GalleryWithPictures::gallery),
        field("pictures", &GalleryWithPictures::pictures, required),
    };
};

// Gallery requests: the two requests share their fields and differ in their names.
template <class Request>
constexpr auto gallery_request_fields()
{
    // Request is a template parameter so that each record gets member pointers into its own type.
    // shouldSync is required here, while the stored Gallery marks it defaulted.
    return std::tuple{
        field("name", &Request::name, required),
        field("description", &Request::description, optional),
        field("galleryDate", &Request::gallery_date, optional),
        field("isPublic", &Request::is_public, required),
        field("password", &Request::password, optional),
        field("shouldSync", &Request::should_sync, required),
        field("defaultPicturePrice", &Request::default_picture_price, optional),
    };
}

template <>
struct Describe<CreateGalleryRequest> {
    static constexpr std::string_view name = "CreateGalleryRequest";
    // The tuple's type comes from the shared function, so both requests read and write
    // identically.
    static constexpr auto fields = gallery_request_fields<CreateGalleryRequest>();
};

template <>
struct Describe<UpdateGalleryRequest> {
    static constexpr std::string_view name = "UpdateGalleryRequest";
    static constexpr auto fields = gallery_request_fields<UpdateGalleryRequest>();
};

// Settings.
template <>
struct Describe<OwnerConfig> {
    static constexpr std::string_view name = "OwnerConfig";
    // All six owner keys are required, so an owner object lacking any of them is refused.
    static constexpr std::tuple fields{
        field("name", &OwnerConfig::name, required),
        field("companyName", &OwnerConfig::company_name, required),
        field("address", &OwnerConfig::address, required),
        field("email", &OwnerConfig::email, required),
        field("logoPath", &OwnerConfig::logo_path, required),
        field("watermarkPath", &OwnerConfig::watermark_path, required),
    };
};

template <>
struct Describe<AppSettings> {
    static constexpr std::string_view name = "AppSettings";
    // Every settings key is optional, so an empty object reads with no member set.
    static constexpr std::tuple fields{
        field("apiKey", &AppSettings::api_key, optional),
        field("owner", &AppSettings::owner, optional),
        field("dataFolder", &AppSettings::data_folder, optional),
        field("localRootFolder", &AppSettings::local_root_folder, optional),
        field("serverEndpoint", &AppSettings::server_endpoint, optional),
    };
};

// The one-key views carry the names of the records they read.
template <>
struct Describe<RootFolderView> {
    // Its only declared key is localRootFolder. Any other member of a settings object is skipped
    // when the object form is read.
    static constexpr std::string_view name = "Settings";
    static constexpr std::tuple fields{
        field("localRootFolder", &RootFolderView::local_root_folder, optional),
    };
};

template <>
struct Describe<WatermarkOwnerView> {
    static constexpr std::string_view name = "OwnerConfig";
    // watermarkPath is optional here though required in OwnerConfig, so an owner object without it
    // still reads through the view.
    static constexpr std::tuple fields{
        field("watermarkPath", &WatermarkOwnerView::watermark_path, optional),
    };
};

template <>
struct Describe<WatermarkView> {
    static constexpr std::string_view name = "Settings";
    static constexpr std::tuple fields{
        field("owner", &WatermarkView::owner, optional),
    };
};

// A folder listing's entry (written only), keys in byte order.
template <>
struct Describe<DirEntry> {
    static constexpr std::string_view name = "DirEntry";
    // All four keys are required and written for each entry in the listed order.
    static constexpr std::tuple fields{
        field("isDirectory", &DirEntry::is_directory, required),
        field("isFile", &DirEntry::is_file, required),
        field("isSymlink", &DirEntry::is_symlink, required),
        field("name", &DirEntry::name, required),
    };
};

// The dialog plug-in's options, in the order they are looked up.
template <>
struct DescribeOptions<FileFilter> {
    // Both filter options use Unset::Absent, whereas the dialog options below use Default or
    // Required.
    static constexpr std::tuple fields{
        option("name", &FileFilter::name, &string_from_value, Unset::Absent),
        option("extensions", &FileFilter::extensions, &string_list_from_value, Unset::Absent),
    };
};

// The file dialogs share these, after the open dialog's own.
template <class Options>
constexpr auto file_dialog_options()
{
    return std::tuple{
        option("title", &Options::title, &string_from_value, Unset::Default),
        option("defaultPath", &Options::default_path, &string_from_value, Unset::Default, true),
        option("filters", &Options::filters, &filters_from_value, Unset::Default),
    };
}

template <>
struct DescribeOptions<SaveDialogOptions> {
    static constexpr auto fields = file_dialog_options<SaveDialogOptions>();
};

template <>
struct DescribeOptions<OpenDialogOptions> {
    // tuple_cat places multiple and directory ahead of the shared title, defaultPath and filters,
    // giving the open dialog five options in that order.
    static constexpr auto fields = std::tuple_cat(
        std::tuple{
            option("multiple", &OpenDialogOptions::multiple, &bool_from_value, Unset::Default),
            option("directory", &OpenDialogOptions::directory, &bool_from_value, Unset::Default),
        },
        file_dialog_options<OpenDialogOptions>());
};

template <>
struct DescribeOptions<MessageDialogOptions> {
    // message is the only option in this file declared Unset::Required.
    static constexpr std::tuple fields{
        option("message", &MessageDialogOptions::message, &string_from_value, Unset::Required),
        option("title", &MessageDialogOptions::title, &string_from_value, Unset::Default),
        option("kind", &MessageDialogOptions::kind, &message_kind_from_value, Unset::Default),
    };
};

}  // namespace vellomar::records::detail
