#include "app/command_table.h"

#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/upload.h"
#include "commands/settings/settings_commands.h"
#include "records/gallery.h"
#include "records/picture.h"
#include "records/requests.h"
#include "records/settings.h"

namespace vellomar::app {

// One row per command, in the order of the table; the arguments of a row are taken in the order
// written. A command whose body does not exist yet has no row: the page then gets
// "Command <name> not found" rather than a made-up answer.
const CommandTable& app_command_table()
{
    namespace gallery = commands::gallery;
    static const CommandTable table = {
        command("get_settings", commands::get_settings, records::app_settings_to_json),
        command("save_settings", commands::save_settings, records::app_settings_to_json,
                arg("settings", records::app_settings_from_json)),
        command("select_folder", commands::select_folder, null_answer),
        command("get_galleries", gallery::get_galleries, records::galleries_to_json),
        command("get_gallery", gallery::get_gallery, records::gallery_with_pictures_to_json, text("id")),
        command("create_gallery", gallery::create_gallery, records::gallery_to_json,
                arg("request", records::create_gallery_request_from_json)),
        command("update_gallery", gallery::update_gallery, records::gallery_to_json, text("id"),
                arg("request", records::update_gallery_request_from_json)),
        command("delete_gallery", gallery::delete_gallery, bool_answer, text("id")),
        command("upload_pictures", gallery::upload_pictures, records::pictures_to_json, text("galleryId"),
                text_list("filePaths")),
        command("delete_picture", gallery::delete_picture, bool_answer, text("galleryId"), text("fileName")),
        command("set_gallery_thumbnail", gallery::set_gallery_thumbnail, bool_answer, text("galleryId"),
                text("pictureId"), text("picturePath")),
        command("mark_gallery_synced", gallery::mark_gallery_synced, bool_answer, text("id")),
        command("mark_picture_synced", gallery::mark_picture_synced, bool_answer, text("galleryId"), text("fileName")),
    };
    return table;
}

}  // namespace vellomar::app
