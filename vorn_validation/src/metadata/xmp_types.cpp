/*
 * Judges the top-level XMP properties of the namespaces that PDF/A predefines against constant
 * tables: the 2004 property rows, the rows that PDF/A-2 and PDF/A-3 add or retype, the field lists
 * of the structured types and the base type keys. The two inspections at the end walk the packet's
 * properties and keep those that `judged_by_predefined_tables` assigns to these tables. They look
 * up each one's type with `predefined_xmp2004_type` and check its value with `value_type_matches`.
 * That check normalizes a written type with `xmp_type_key`, then recurses through array items and
 * structure fields down to scalar tests. Only the constant tables are shared, so the calls can be
 * made in any order.
 */
#include "metadata/xmp_types.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "metadata/dates.hpp"
#include "metadata/xml_safety.hpp"
#include "metadata/xmp_namespaces.hpp"
#include "platform/unicode.hpp"
#include "platform/xml.hpp"

namespace vorn::metadata {

namespace {

// Row helpers: one schema's rows read as "namespace, name, type".
constexpr PredefinedXmpType dc(std::string_view name, std::string_view type) {
  return {ns::kDublinCore, name, type};
}
constexpr PredefinedXmpType xmp(std::string_view name, std::string_view type) {
  return {ns::kXmpBasic, name, type};
}
constexpr PredefinedXmpType rights(std::string_view name, std::string_view type) {
  return {ns::kXmpRights, name, type};
}
constexpr PredefinedXmpType mm(std::string_view name, std::string_view type) {
  return {ns::kXmpMediaManagement, name, type};
}
constexpr PredefinedXmpType bj(std::string_view name, std::string_view type) {
  return {ns::kXmpBasicJobTicket, name, type};
}
constexpr PredefinedXmpType tpg(std::string_view name, std::string_view type) {
  return {ns::kXmpPagedText, name, type};
}
constexpr PredefinedXmpType pdf(std::string_view name, std::string_view type) {
  return {ns::kAdobePdf, name, type};
}
constexpr PredefinedXmpType photoshop(std::string_view name, std::string_view type) {
  return {ns::kPhotoshop, name, type};
}
constexpr PredefinedXmpType tiff(std::string_view name, std::string_view type) {
  return {ns::kTiff, name, type};
}
constexpr PredefinedXmpType exif(std::string_view name, std::string_view type) {
  return {ns::kExif, name, type};
}
constexpr PredefinedXmpType aux(std::string_view name, std::string_view type) {
  return {ns::kExifAux, name, type};
}
constexpr PredefinedXmpType dm(std::string_view name, std::string_view type) {
  return {ns::kXmpDynamicMedia, name, type};
}
constexpr PredefinedXmpType crs(std::string_view name, std::string_view type) {
  return {ns::kCameraRaw, name, type};
}
constexpr PredefinedXmpType pdfaid(std::string_view name, std::string_view type) {
  return {ns::kPdfaIdentification, name, type};
}

}  // namespace

// ---- Tables ----

const std::array<PredefinedXmpType, 172> PREDEFINED_XMP2004_TYPES{{
    // Dublin Core
    dc("contributor", "bag propername"),
    dc("publisher", "bag propername"),
    dc("coverage", "text"),
    dc("identifier", "text"),
    dc("source", "text"),
    dc("creator", "seq propername"),
    dc("date", "seq date"),
    dc("description", "lang alt"),
    dc("rights", "lang alt"),
    dc("title", "lang alt"),
    dc("format", "mimetype"),
    dc("language", "bag locale"),
    dc("relation", "bag text"),
    dc("subject", "bag text"),
    dc("type", "bag text"),
    // XMP basic
    xmp("Advisory", "bag text"),
    xmp("Identifier", "bag text"),
    xmp("BaseURL", "url"),
    xmp("CreateDate", "date"),
    xmp("MetadataDate", "date"),
    xmp("ModifyDate", "date"),
    xmp("CreatorTool", "agentname"),
    xmp("Nickname", "text"),
    xmp("Thumbnails", "alt thumbnail"),
    // XMP Rights Management
    rights("Certificate", "url"),
    rights("WebStatement", "url"),
    rights("Marked", "boolean"),
    rights("Owner", "bag propername"),
    rights("UsageTerms", "lang alt"),
    // XMP Media Management
    mm("DerivedFrom", "resourceref"),
    mm("ManagedFrom", "resourceref"),
    mm("RenditionOf", "resourceref"),
    mm("DocumentID", "uri"),
    mm("InstanceID", "uri"),
    mm("ManageTo", "uri"),
    mm("ManageUI", "uri"),
    mm("History", "seq resourceevent"),
    mm("LastURL", "url"),
    mm("Manager", "agentname"),
    mm("ManagerVariant", "text"),
    mm("RenditionParams", "text"),
    mm("VersionID", "text"),
    mm("RenditionClass", "renditionclass"),
    mm("SaveID", "integer"),
    mm("Versions", "seq version"),
    // XMP Basic Job Ticket
    bj("JobRef", "bag job"),
    // XMP Paged-Text
    tpg("MaxPageSize", "dimensions"),
    tpg("NPages", "integer"),
    // Adobe PDF
    pdf("Keywords", "text"),
    pdf("PDFVersion", "text"),
    pdf("Producer", "agentname"),
    // Photoshop
    photoshop("AuthorsPosition", "text"),
    photoshop("Category", "text"),
    photoshop("City", "text"),
    photoshop("Country", "text"),
    photoshop("Credit", "text"),
    photoshop("Headline", "text"),
    photoshop("Instructions", "text"),
    photoshop("Source", "text"),
    photoshop("State", "text"),
    photoshop("SupplementalCategories", "text"),
    photoshop("TransmissionReference", "text"),
    photoshop("CaptionWriter", "propername"),
    photoshop("DateCreated", "date"),
    photoshop("Urgency", "integer"),
    // EXIF, TIFF properties
    tiff("Artist", "propername"),
    tiff("Make", "propername"),
    tiff("Model", "propername"),
    tiff("BitsPerSample", "seq integer"),
    tiff("TransferFunction", "seq integer"),
    tiff("YCbCrSubSampling", "seq integer"),
    tiff("Compression", "integer"),
    tiff("ImageLength", "integer"),
    tiff("ImageWidth", "integer"),
    tiff("Orientation", "integer"),
    tiff("PhotometricInterpretation", "integer"),
    tiff("PlanarConfiguration", "integer"),
    tiff("ResolutionUnit", "integer"),
    tiff("SamplesPerPixel", "integer"),
    tiff("YCbCrPositioning", "integer"),
    tiff("Copyright", "lang alt"),
    tiff("ImageDescription", "lang alt"),
    tiff("DateTime", "date"),
    tiff("PrimaryChromaticities", "seq rational"),
    tiff("ReferenceBlackWhite", "seq rational"),
    tiff("WhitePoint", "seq rational"),
    tiff("YCbCrCoefficients", "seq rational"),
    tiff("Software", "agentname"),
    tiff("XResolution", "rational"),
    tiff("YResolution", "rational"),
    // EXIF, EXIF-specific properties
    exif("ApertureValue", "rational"),
    exif("BrightnessValue", "rational"),
    exif("CompressedBitsPerPixel", "rational"),
    exif("DigitalZoomRatio", "rational"),
    exif("ExposureBiasValue", "rational"),
    exif("ExposureIndex", "rational"),
    exif("ExposureTime", "rational"),
    exif("FNumber", "rational"),
    exif("FlashEnergy", "rational"),
    exif("FocalLength", "rational"),
    exif("FocalPlaneXResolution", "rational"),
    exif("FocalPlaneYResolution", "rational"),
    exif("GPSAltitude", "rational"),
    exif("GPSDOP", "rational"),
    exif("GPSDestBearing", "rational"),
    exif("GPSDestDistance", "rational"),
    exif("GPSImgDirection", "rational"),
    exif("GPSSpeed", "rational"),
    exif("GPSTrack", "rational"),
    exif("MaxApertureValue", "rational"),
    exif("ShutterSpeedValue", "rational"),
    exif("SubjectDistance", "rational"),
    exif("CFAPattern", "cfapattern"),
    exif("ColorSpace", "integer"),
    exif("Contrast", "integer"),
    exif("CustomRendered", "integer"),
    exif("ExposureMode", "integer"),
    exif("ExposureProgram", "integer"),
    exif("FileSource", "integer"),
    exif("FocalLengthIn35mmFilm", "integer"),
    exif("FocalPlaneResolutionUnit", "integer"),
    exif("GPSAltitudeRef", "integer"),
    exif("GPSDifferential", "integer"),
    exif("GPSMeasureMode", "integer"),
    exif("GainControl", "integer"),
    exif("LightSource", "integer"),
    exif("MeteringMode", "integer"),
    exif("PixelXDimension", "integer"),
    exif("PixelYDimension", "integer"),
    exif("Saturation", "integer"),
    exif("SceneCaptureType", "integer"),
    exif("SceneType", "integer"),
    exif("SensingMethod", "integer"),
    exif("Sharpness", "integer"),
    exif("SubjectDistanceRange", "integer"),
    exif("WhiteBalance", "integer"),
    exif("ComponentsConfiguration", "seq integer"),
    exif("ISOSpeedRatings", "seq integer"),
    exif("SubjectArea", "seq integer"),
    exif("SubjectLocation", "seq integer"),
    exif("DateTimeDigitized", "date"),
    exif("DateTimeOriginal", "date"),
    exif("GPSTimeStamp", "date"),
    exif("DeviceSettingDescription", "devicesettings"),
    exif("ExifVersion", "text"),
    exif("FlashpixVersion", "text"),
    exif("GPSAreaInformation", "text"),
    exif("GPSDestBearingRef", "text"),
    exif("GPSDestDistanceRef", "text"),
    exif("GPSImgDirectionRef", "text"),
    exif("GPSMapDatum", "text"),
    exif("GPSProcessingMethod", "text"),
    exif("GPSSatellites", "text"),
    exif("GPSSpeedRef", "text"),
    exif("GPSStatus", "text"),
    exif("GPSTrackRef", "text"),
    exif("GPSVersionID", "text"),
    exif("ImageUniqueID", "text"),
    exif("MakerNote", "text"),
    exif("RelatedSoundFile", "text"),
    exif("SpectralSensitivity", "text"),
    exif("Flash", "flash"),
    exif("GPSDestLatitude", "gpscoordinate"),
    exif("GPSDestLongitude", "gpscoordinate"),
    exif("GPSLatitude", "gpscoordinate"),
    exif("GPSLongitude", "gpscoordinate"),
    exif("OECF", "oecf/sfr"),
    exif("SpatialFrequencyResponse", "oecf/sfr"),
    exif("UserComment", "lang alt"),
    // PDF/A identification
    pdfaid("amd", "text"),
    pdfaid("conformance", "text"),
    pdfaid("part", "integer"),
}};

// Rows that only count when `pdfa_2_or_3` is set. They are visited before the 2004 rows, so a
// property listed in both takes its type from here: photoshop:SupplementalCategories becomes "bag
// text" instead of "text", and exif:GPSMeasureMode becomes "text" instead of "integer". The
// Dynamic Media, Camera Raw and aux namespaces appear only in this table.
const std::array<PredefinedXmpType, 110> PDFA_2_3_XMP_TYPES{{
    // PDF/A identification
    pdfaid("corr", "text"),
    // XMP basic
    xmp("Label", "text"),
    xmp("Rating", "real"),
    // XMP Paged-Text
    tpg("Fonts", "bag font"),
    tpg("Colorants", "seq colorant"),
    tpg("PlateNames", "seq text"),
    // XMP Dynamic Media
    dm("projectRef", "projectlink"),
    dm("videoFrameRate", "text"),
    dm("videoCompressor", "text"),
    dm("audioCompressor", "text"),
    dm("speakerPlacement", "text"),
    dm("tapeName", "text"),
    dm("altTapeName", "text"),
    dm("scene", "text"),
    dm("shotName", "text"),
    dm("shotLocation", "text"),
    dm("logComment", "text"),
    dm("artist", "text"),
    dm("album", "text"),
    dm("genre", "text"),
    dm("copyright", "text"),
    dm("composer", "text"),
    dm("engineer", "text"),
    dm("instrument", "text"),
    dm("videoPixelDepth", "text"),
    dm("videoColorSpace", "text"),
    dm("videoAlphaMode", "text"),
    dm("videoFieldOrder", "text"),
    dm("pullDown", "text"),
    dm("audioSampleType", "text"),
    dm("audioChannelType", "text"),
    dm("key", "text"),
    dm("stretchMode", "text"),
    dm("timeSignature", "text"),
    dm("scaleType", "text"),
    dm("videoFrameSize", "dimensions"),
    dm("videoPixelAspectRatio", "rational"),
    dm("fileDataRate", "rational"),
    dm("videoAlphaUnityIsTransparent", "boolean"),
    dm("loop", "boolean"),
    dm("videoAlphaPremultipleColor", "colorant"),
    dm("audioSampleRate", "integer"),
    dm("trackNumber", "integer"),
    dm("startTimecode", "timecode"),
    dm("altTimecode", "timecode"),
    dm("duration", "time"),
    dm("introTime", "time"),
    dm("outCue", "time"),
    dm("relativeTimestamp", "time"),
    dm("shotDate", "date"),
    dm("videoModDate", "date"),
    dm("audioModDate", "date"),
    dm("metadataModDate", "date"),
    dm("releaseDate", "date"),
    dm("markers", "seq marker"),
    dm("contributedMedia", "bag media"),
    dm("absPeakAudioFilePath", "uri"),
    dm("relativePeakAudioFilePath", "uri"),
    dm("tempo", "real"),
    dm("numberOfBeats", "real"),
    dm("timeScaleParams", "timescalestretch"),
    dm("resampleParams", "resamplestretch"),
    dm("beatSpliceParams", "beatsplicestretch"),
    // Camera Raw
    crs("AutoBrightness", "boolean"),
    crs("AutoContrast", "boolean"),
    crs("AutoExposure", "boolean"),
    crs("AutoShadows", "boolean"),
    crs("HasCrop", "boolean"),
    crs("HasSettings", "boolean"),
    crs("BlueHue", "integer"),
    crs("BlueSaturation", "integer"),
    crs("Brightness", "integer"),
    crs("ChromaticAberrationB", "integer"),
    crs("ChromaticAberrationR", "integer"),
    crs("ColorNoiseReduction", "integer"),
    crs("Contrast", "integer"),
    crs("CropUnits", "integer"),
    crs("GreenHue", "integer"),
    crs("GreenSaturation", "integer"),
    crs("LuminanceSmoothing", "integer"),
    crs("RedHue", "integer"),
    crs("RedSaturation", "integer"),
    crs("Saturation", "integer"),
    crs("Shadows", "integer"),
    crs("ShadowTint", "integer"),
    crs("Sharpness", "integer"),
    crs("Temperature", "integer"),
    crs("Tint", "integer"),
    crs("VignetteAmount", "integer"),
    crs("VignetteMidpoint", "integer"),
    crs("CameraProfile", "text"),
    crs("RawFileName", "text"),
    crs("ToneCurveName", "text"),
    crs("Version", "text"),
    crs("WhiteBalance", "text"),
    crs("CropTop", "real"),
    crs("CropLeft", "real"),
    crs("CropBottom", "real"),
    crs("CropRight", "real"),
    crs("CropAngle", "real"),
    crs("CropWidth", "real"),
    crs("CropHeight", "real"),
    crs("Exposure", "real"),
    crs("ToneCurve", "seq text"),
    // EXIF, additional properties
    aux("Lens", "text"),
    aux("SerialNumber", "text"),
    // Photoshop
    photoshop("SupplementalCategories", "bag text"),
    // EXIF, EXIF-specific properties
    exif("ExifVersion", "text"),
    exif("FlashpixVersion", "text"),
    exif("GPSMeasureMode", "text"),
}};

namespace {

using Field = std::pair<std::string_view, std::string_view>;

// Field tables of the structured types, as pairs of local field name and type key. Lookup goes by
// name, so the order of the pairs does not matter, and names compare byte for byte, case included.
// The namespace of every field comes from the type's row in `kStructuredTypes`.
constexpr std::array<Field, 3> kDimensionsFields{{{"h", "real"}, {"unit", "text"}, {"w", "real"}}};
constexpr std::array<Field, 4> kThumbnailFields{
    {{"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"}}};
constexpr std::array<Field, 5> kResourceEventFields{{{"softwareAgent", "agentname"},
                                                     {"action", "text"},
                                                     {"instanceID", "uri"},
                                                     {"parameters", "text"},
                                                     {"when", "date"}}};
constexpr std::array<Field, 9> kResourceRefFields{{{"managerVariant", "text"},
                                                   {"manageUI", "uri"},
                                                   {"versionID", "text"},
                                                   {"instanceID", "uri"},
                                                   {"manager", "agentname"},
                                                   {"renditionParams", "text"},
                                                   {"manageTo", "uri"},
                                                   {"documentID", "uri"},
                                                   {"renditionClass", "renditionclass"}}};
constexpr std::array<Field, 5> kVersionFields{{{"comments", "text"},
                                               {"modifyDate", "date"},
                                               {"event", "resourceevent"},
                                               {"version", "text"},
                                               {"modifier", "propername"}}};
constexpr std::array<Field, 3> kJobFields{{{"name", "text"}, {"url", "url"}, {"id", "text"}}};
constexpr std::array<Field, 8> kFontFields{{{"fontName", "text"},
                                            {"fontFamily", "text"},
                                            {"fontFace", "text"},
                                            {"fontType", "text"},
                                            {"versionString", "text"},
                                            {"composite", "boolean"},
                                            {"fontFileName", "text"},
                                            {"childFontFiles", "seq text"}}};
constexpr std::array<Field, 13> kColorantFields{{{"swatchName", "text"},
                                                 {"mode", "text"},
                                                 {"type", "text"},
                                                 {"cyan", "real"},
                                                 {"magenta", "real"},
                                                 {"yellow", "real"},
                                                 {"black", "real"},
                                                 {"red", "integer"},
                                                 {"green", "integer"},
                                                 {"blue", "integer"},
                                                 {"L", "real"},
                                                 {"A", "integer"},
                                                 {"B", "integer"}}};
constexpr std::array<Field, 5> kFlashFields{{{"Function", "boolean"},
                                             {"Return", "text"},
                                             {"RedEyeMode", "boolean"},
                                             {"Fired", "boolean"},
                                             {"Mode", "text"}}};
constexpr std::array<Field, 4> kOecfSfrFields{{{"Names", "seq text"},
                                               {"Values", "seq rational"},
                                               {"Columns", "integer"},
                                               {"Rows", "integer"}}};
constexpr std::array<Field, 3> kCfaPatternFields{
    {{"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}}};
constexpr std::array<Field, 3> kDeviceSettingsFields{
    {{"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}}};
// A marker's startTime and duration are typed "any", which `matches_at` accepts for every value,
// simple or not.
constexpr std::array<Field, 7> kMarkerFields{{{"startTime", "any"},
                                              {"duration", "any"},
                                              {"comment", "text"},
                                              {"name", "text"},
                                              {"location", "uri"},
                                              {"target", "text"},
                                              {"type", "text"}}};
constexpr std::array<Field, 6> kMediaFields{{{"path", "uri"},
                                             {"track", "text"},
                                             {"startTime", "time"},
                                             {"duration", "time"},
                                             {"managed", "boolean"},
                                             {"webStatement", "uri"}}};
constexpr std::array<Field, 2> kProjectLinkFields{{{"path", "uri"}, {"type", "text"}}};
constexpr std::array<Field, 2> kTimecodeFields{{{"timeValue", "text"}, {"timeFormat", "text"}}};
constexpr std::array<Field, 2> kTimeFields{{{"value", "integer"}, {"scale", "rational"}}};
constexpr std::array<Field, 3> kBeatSpliceStretchFields{
    {{"useFileBeatsMarker", "boolean"}, {"riseInDecibel", "real"}, {"riseInTimeDuration", "time"}}};
constexpr std::array<Field, 3> kTimeScaleStretchFields{
    {{"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"}}};
constexpr std::array<Field, 1> kResampleStretchFields{{{"quality", "text"}}};

// Maps a structure's type key to the namespace its fields must use and to its field table. Four
// exif structures share the exif namespace, and seven Dynamic Media structures share the Dynamic
// Media namespace. Keys are distinct, so the first match found by the linear search is the only
// one.
const std::array<StructuredXmpType, 20> kStructuredTypes{{
    {"dimensions", ns::kDimensions, kDimensionsFields},
    {"thumbnail", ns::kThumbnail, kThumbnailFields},
    {"resourceevent", ns::kResourceEvent, kResourceEventFields},
    {"resourceref", ns::kResourceRef, kResourceRefFields},
    {"version", ns::kVersion, kVersionFields},
    {"job", ns::kJob, kJobFields},
    {"font", ns::kFont, kFontFields},
    {"colorant", ns::kColorant, kColorantFields},
    {"flash", ns::kExif, kFlashFields},
    {"oecf/sfr", ns::kExif, kOecfSfrFields},
    {"cfapattern", ns::kExif, kCfaPatternFields},
    {"devicesettings", ns::kExif, kDeviceSettingsFields},
    {"marker", ns::kXmpDynamicMedia, kMarkerFields},
    {"media", ns::kXmpDynamicMedia, kMediaFields},
    {"projectlink", ns::kXmpDynamicMedia, kProjectLinkFields},
    {"timecode", ns::kXmpDynamicMedia, kTimecodeFields},
    {"time", ns::kXmpDynamicMedia, kTimeFields},
    {"beatsplicestretch", ns::kXmpDynamicMedia, kBeatSpliceStretchFields},
    {"timescalestretch", ns::kXmpDynamicMedia, kTimeScaleStretchFields},
    {"resamplestretch", ns::kXmpDynamicMedia, kResampleStretchFields},
}};

}  // namespace

// The bare type keys, with no "bag ", "seq " or "alt " prefix. Array forms such as "seq integer"
// are reduced to these keys by `xmp_type_is_known`. "lang alt" stands here whole, because it is
// not an array word followed by a key.
const std::array<std::string_view, 28> base_xmp_types{
    "agentname",     "any",           "boolean",        "cfapattern",
    "colorant",      "date",          "devicesettings", "dimensions",
    "flash",         "gpscoordinate", "integer",        "job",
    "lang alt",      "locale",        "mimetype",       "oecf/sfr",
    "propername",    "rational",      "real",           "renditionclass",
    "resourceevent", "resourceref",   "text",           "thumbnail",
    "uri",           "url",           "version",        "xpath"};

// Linear search that returns a copy of the row, whose views point into the static tables. The
// result is absent for scalar keys, for array keys and for any key not listed above.
std::optional<StructuredXmpType> structured_xmp_type(std::string_view type_key) {
  for (const auto& type : kStructuredTypes)
    if (type.type == type_key) return type;
  return std::nullopt;
}

// ---- Lookup ----

namespace {

// Visits the PDF/A-2/3 rows first, when they count, and then the 2004 rows. It stops at the first
// row for which `visit` returns true and reports whether that happened. This order is what lets
// the later rows override earlier types.
template <typename Visit>
bool visit_predefined_rows(bool pdfa_2_or_3, Visit&& visit) {
  if (pdfa_2_or_3)
    for (const auto& row : PDFA_2_3_XMP_TYPES)
      if (visit(row)) return true;
  for (const auto& row : PREDEFINED_XMP2004_TYPES)
    if (visit(row)) return true;
  return false;
}

}  // namespace

// The type of the first row matching both name and namespace, so a PDF/A-2/3 row wins.
// exif:GPSMeasureMode gives "text" with `pdfa_2_or_3` set and "integer" without it. The result
// views static text, and it is absent when no row matches.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name, bool pdfa_2_or_3) {
  std::optional<std::string_view> type;
  visit_predefined_rows(pdfa_2_or_3, [&](const PredefinedXmpType& row) {
    if (row.name != name || row.namespace_uri != namespace_uri) return false;
    type = row.type;
    return true;
  });
  return type;
}

// True when any row uses the namespace. With `pdfa_2_or_3` false, the Dynamic Media, Camera Raw
// and aux namespaces are therefore not predefined.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3) {
  return visit_predefined_rows(pdfa_2_or_3, [&](const PredefinedXmpType& row) {
    return row.namespace_uri == namespace_uri;
  });
}

// Copies the views into an owned pair because the map is keyed by strings. The result is absent
// when no extension schema declared this namespace and name pair.
std::optional<std::string_view> ExtensionSchemaDefinitions::declared_type(
    std::string_view namespace_uri, std::string_view name) const {
  const auto declared = properties.find(std::pair{std::string(namespace_uri), std::string(name)});
  if (declared == properties.end()) return std::nullopt;
  return declared->second;
}

// True when a row defines the property, or when its namespace is predefined and no extension
// schema declares it. Take xmp:Foo: with no declaration the result is true, and the inspections
// then report it as undefined. Once an extension schema declares it, the result is false and the
// extension checks handle it. A namespace used by no row always gives false.
bool judged_by_predefined_tables(std::string_view namespace_uri, std::string_view name,
                                 bool pdfa_2_or_3, const ExtensionSchemaDefinitions& definitions) {
  // One walk of the rows answers both: whether the namespace is predefined, whether a row
  // defines the property.
  bool predefined_namespace = false;
  // The visitor returns true only on an exact name match, so the walk goes on past other rows of
  // the same namespace. When it does stop early, `defined` decides the result by itself.
  const bool defined = visit_predefined_rows(pdfa_2_or_3, [&](const PredefinedXmpType& row) {
    if (row.namespace_uri != namespace_uri) return false;
    predefined_namespace = true;
    return row.name == name;
  });
  return defined || (predefined_namespace && !definitions.declared_type(namespace_uri, name));
}

// ---- Type keys ----

std::string xmp_type_key(std::string_view value_type) {
  // Lowercases the written type, using ASCII arithmetic below U+0080 and Unicode simple lowercase
  // above, so that for example "Bag ProperName" becomes "bag propername".
  std::string lower;
  lower.reserve(value_type.size());
  std::size_t pos = 0;
  while (pos < value_type.size()) {
    const char32_t c = utf8::next_code_point(value_type, pos);
    if (c < 0x80) {
      lower.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c));
    } else {
      utf8::append_utf8(lower, platform::unicode::simple_lowercase(c));
    }
  }

  // "choice " with the "open " or "closed " before it and the "of " after it goes; the text
  // kept so far is what stands before each occurrence, so one pass serves.
  const auto drop_qualifier = [](std::string& kept) {
    // Drops only a qualifier that ends the kept text, that is, one written immediately before
    // "choice".
    if (kept.ends_with("open ")) {
      kept.resize(kept.size() - 5);
    } else if (kept.ends_with("closed ")) {
      kept.resize(kept.size() - 7);
    }
  };
  std::string key;
  key.reserve(lower.size());
  const std::string_view text = lower;
  // Trace of "Open Choice of Text": "open " is kept, then "choice " matches, so "open " is dropped
  // and "of " skipped, leaving "text". Multi-byte characters never match, since the searched words
  // are ASCII.
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("choice ")) {
      drop_qualifier(key);
      i += 7;
      if (text.substr(i).starts_with("of ")) i += 3;
      continue;
    }
    key.push_back(text[i++]);
  }
  // Handles a "choice" that ends the text with no space after it. "Closed Choice" keeps "closed
  // choice" through the loop, loses "choice" here and then "closed ", and ends empty.
  if (key.ends_with("choice")) {
    key.resize(key.size() - 6);
    drop_qualifier(key);
  }
  // Trim every byte at or below U+0020 (no byte of a multi-byte character is).
  std::size_t first = 0;
  std::size_t last = key.size();
  while (first < last && static_cast<unsigned char>(key[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(key[last - 1]) <= 0x20) --last;
  // An empty or all-blank type, such as the "Closed Choice" case above or an empty input, is read
  // as "text".
  if (first == last) return "text";
  key = key.substr(first, last - first);
  // A bare array word gets " text" appended, so "Seq" becomes "seq text". "lang alt" ends in "alt"
  // but is excluded because it is a type in its own right.
  if ((key.ends_with("bag") || key.ends_with("seq") || key.ends_with("alt")) &&
      !key.ends_with("lang alt"))
    key += " text";
  return key;
}

namespace {

// Matches only an array word followed by a space, so each word, with its space, is four bytes
// long.
std::optional<ArrayKind> array_word(std::string_view key) {
  if (key.starts_with("bag ")) return ArrayKind::Bag;
  if (key.starts_with("seq ")) return ArrayKind::Seq;
  if (key.starts_with("alt ")) return ArrayKind::Alt;
  return std::nullopt;
}

}  // namespace

// Strips array words until the rest is a known key. "seq bag integer" becomes "bag integer", then
// "integer", and is known if "integer" is. The result is false as soon as a rest is neither known
// nor begins with an array word.
bool xmp_type_is_known(std::string_view value_type, const XmpTypeKeys& known) {
  const std::string key = xmp_type_key(value_type);
  std::string_view rest = key;
  while (!known.contains(rest)) {
    if (!array_word(rest)) return false;
    rest.remove_prefix(4);
  }
  return true;
}

// ---- Scalars ----

namespace {

// True for empty text, so each caller checks emptiness itself where that matters.
bool all_ascii_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// An optional sign, then ASCII digits, and with `allow_decimal_point` at most one point. The
// integer part may be empty but the fraction may not. So "-12" passes both ways, "+.5" passes only
// as real, and "5.", "1.2.3", "+" and "" fail. There is no range bound and no non-ASCII digit,
// unlike `xmp_integer_value`.
bool signed_decimal(std::string_view value, bool allow_decimal_point) {
  if (value.starts_with('+') || value.starts_with('-')) value.remove_prefix(1);
  const auto dot = value.find('.');
  if (dot == std::string_view::npos) return !value.empty() && all_ascii_digits(value);
  if (!allow_decimal_point) return false;
  const std::string_view integer = value.substr(0, dot);
  const std::string_view fraction = value.substr(dot + 1);
  if (fraction.find('.') != std::string_view::npos) return false;
  return !fraction.empty() && all_ascii_digits(fraction) && all_ascii_digits(integer);
}

// Exactly nine bytes, in the form "DD,MM,SSX" or "DD,MM.mmX" with X one of E, N, S or W, for
// example "41,24,12N" or "41,24.20N". The size test comes first, so the indexed reads after it
// stay in range.
bool gps_coordinate(std::string_view value) {
  const auto digit = [&](std::size_t i) { return value[i] >= '0' && value[i] <= '9'; };
  return value.size() == 9 && digit(0) && digit(1) && value[2] == ',' && digit(3) && digit(4) &&
         (value[5] == ',' || value[5] == '.') && digit(6) && digit(7) &&
         std::string_view("ENSW").find(value[8]) != std::string_view::npos;
}

// ASCII letters, digits and the four bytes + - . _ are allowed, and '/' is not.
bool mime_type_byte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.' || byte == '_';
}

namespace {

// Splits at the first slash, and both sides must be non-empty runs of allowed bytes.
// "application/pdf" passes. "text/", "/x" and "a/b/c" fail, the last because '/' is not an allowed
// byte.
bool mime_type(std::string_view value) {
  const auto slash = value.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == value.size()) return false;
  return std::ranges::all_of(value.substr(0, slash), mime_type_byte) &&
         std::ranges::all_of(value.substr(slash + 1), mime_type_byte);
}

// A missing simple value is read as empty, so "integer" fails on it while "text" passes. Booleans
// are case-sensitive, and a key that none of the branches names gives false.
bool scalar_xmp_value_matches(const XmpProperty& property, std::string_view key) {
  if (!property.is_simple()) return false;
  const std::string_view value = property.value().value_or(std::string_view{});
  if (key == "boolean") return value == "True" || value == "False";
  if (key == "integer") return signed_decimal(value, false);
  if (key == "real") return signed_decimal(value, true);
  if (key == "date") return ParsedDate::from_xmp(value).has_value();
  if (key == "gpscoordinate") return gps_coordinate(value);
  if (key == "mimetype") return mime_type(value);
  if (key == "xpath") return platform::xml::xpath_compiles(value);
  // These types accept any simple value, including an empty one, without checking its content.
  static constexpr std::array<std::string_view, 8> kAnySimple{
      "agentname", "locale", "propername", "rational", "renditionclass", "text", "uri", "url"};
  return std::ranges::find(kAnySimple, key) != kAnySimple.end();
}

// Each step of the recursion goes at least one element deeper, so the XML depth bound ends it;
// the ceiling keeps that true for any tree.
bool matches_at(const XmpProperty& property, std::string_view value_type,
                const ExtensionTypeDefinitions* extension_types, std::size_t depth);

// Whether the property is a structure whose every field lies in `namespace_uri`, is known to
// `declared_type` (its declared type, or nothing) and matches that type.
template <typename DeclaredType>
bool structure_matches(const XmpProperty& property, std::string_view namespace_uri,
                       DeclaredType declared_type, const ExtensionTypeDefinitions* extension_types,
                       std::size_t depth) {
  // A property that is not a structure fails. A structure with no fields matches, because `all_of`
  // over nothing is true. Each field must use exactly the given namespace and have a declared
  // type, and is then checked one level deeper.
  const auto fields = structured_xmp_fields(property);
  if (!fields) return false;
  return std::ranges::all_of(*fields, [&](const XmpProperty& field) {
    const auto uri = field.namespace_uri();
    if (!uri || *uri != namespace_uri) return false;
    const std::optional<std::string_view> type = declared_type(field.name());
    return type && matches_at(field, *type, extension_types, depth + 1);
  });
}

// Field types come from the static table for this structure, found by exact field name.
bool structured_xmp_value_matches(const XmpProperty& property, const StructuredXmpType& type,
                                  const ExtensionTypeDefinitions* extension_types,
                                  std::size_t depth) {
  return structure_matches(
      property, type.namespace_uri,
      [&](std::string_view name) -> std::optional<std::string_view> {
        const auto declared = std::ranges::find(type.fields, name, &Field::first);
        if (declared == type.fields.end()) return std::nullopt;
        return declared->second;
      },
      extension_types, depth);
}

// A value type of the property's extension schema: any simple value for a simple type; for a
// structured one, every field in the type's namespace, declared, and matching its declared type.
bool declared_xmp_value_matches(const XmpProperty& property, const ExtensionTypeDefinition& type,
                                const ExtensionTypeDefinitions* extension_types,
                                std::size_t depth) {
  // A simple extension type accepts any simple value whatever its content. A structured one takes
  // its field types from the schema's own field map.
  if (!type.structured) return property.is_simple();
  const auto& fields = type.structured->fields;
  return structure_matches(
      property, type.structured->namespace_uri,
      [&](std::string_view name) -> std::optional<std::string_view> {
        const auto declared = fields.find(name);
        if (declared == fields.end()) return std::nullopt;
        return declared->second;
      },
      extension_types, depth);
}

// The depth test comes first, so the recursion stops even on a cyclic or very deep tree. The
// written type is normalized again at every level.
bool matches_at(const XmpProperty& property, std::string_view value_type,
                const ExtensionTypeDefinitions* extension_types, std::size_t depth) {
  if (depth > xml_safety::kMaxXmlDepth) return false;
  const std::string key = xmp_type_key(value_type);
  std::optional<ArrayKind> kind = array_word(key);
  std::string_view item_type;
  if (kind) {
    // `item_type` views the local `key`, which lives in this frame for as long as the recursive
    // calls below run.
    item_type = std::string_view(key).substr(4);
  } else if (key == "lang alt") {
    kind = ArrayKind::Alt;
    item_type = key;
  }
  if (kind) {
    // For "lang alt", each item only needs an xml:lang attribute, and its content is not checked.
    if (property.array_kind() != kind) return false;
    const auto items = property.array_items();
    if (item_type == "lang alt")
      return std::ranges::all_of(
          items, [](const XmlNode& item) { return item.attribute(ns::kXml, "lang") != nullptr; });
    return std::ranges::all_of(items, [&](const XmlNode& item) {
      // Each item is rewrapped as an element property and checked against the item type. For "seq
      // integer" over the items "1" and "x", the second item fails the scalar test, so the whole
      // value fails.
      return matches_at(XmpProperty::element(item), item_type, extension_types, depth + 1);
    });
  }
  // After arrays the order is "any", then extension types, then built-in structures, then scalars.
  // An extension type keyed "dimensions" therefore overrides the built-in structure of that name.
  if (key == "any") return true;
  if (extension_types != nullptr) {
    if (const auto declared = extension_types->find(key); declared != extension_types->end())
      return declared_xmp_value_matches(property, declared->second, extension_types, depth);
  }
  if (const auto structured = structured_xmp_type(key))
    return structured_xmp_value_matches(property, *structured, extension_types, depth);
  return scalar_xmp_value_matches(property, key);
}

}  // namespace

// Starts the recursion at depth 0. With `extension_types` null, only the built-in types are
// consulted, which is how the inspections below call it.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypeDefinitions* extension_types) {
  return matches_at(property, value_type, extension_types, 0);
}

// ---- Inspections ----

std::string property_key(std::string_view namespace_uri, std::string_view name) {
  std::string key;
  key.reserve(namespace_uri.size() + name.size() + 2);
  key += '{';
  key += namespace_uri;
  key += '}';
  key += name;
  return key;
}

std::set<std::string> inspect_predefined_xmp_properties(
    const XmlNode& rdf, std::string_view packet_text, bool pdfa_2_or_3,
    const ExtensionSchemaDefinitions& definitions) {
  std::set<std::string> entries;
  for (const auto& property : xmp_properties(rdf, packet_text)) {
    const auto uri = property.namespace_uri();
    if (!uri || !judged_by_predefined_tables(*uri, property.name(), pdfa_2_or_3, definitions))
      continue;
    if (!predefined_xmp2004_type(*uri, property.name(), pdfa_2_or_3))
      entries.insert(property_key(*uri, property.name()));
  }
  return entries;
}

// Uses the same filter as above. A defined property whose value fails its type adds "key (type)",
// with the row's type as written, for example "... SaveID (integer)". An undefined one adds "key
// (undefined)".
std::set<std::string> inspect_predefined_xmp_value_types(
    const XmlNode& rdf, std::string_view packet_text, bool pdfa_2_or_3,
    const ExtensionSchemaDefinitions& definitions) {
  std::set<std::string> entries;
  for (const auto& property : xmp_properties(rdf, packet_text)) {
    const auto uri = property.namespace_uri();
    if (!uri || !judged_by_predefined_tables(*uri, property.name(), pdfa_2_or_3, definitions))
      continue;
    if (const auto type = predefined_xmp2004_type(*uri, property.name(), pdfa_2_or_3)) {
      if (!value_type_matches(property, *type))
        entries.insert(property_key(*uri, property.name()) + " (" + std::string(*type) + ")");
    } else {
      entries.insert(property_key(*uri, property.name()) + " (undefined)");
    }
  }
  return entries;
}

}  // namespace vorn::metadata
