#pragma once

#include <string_view>

// Namespace URIs of RDF, XML, the XMP packet wrapper and the XMP and PDF/A schemas, byte for
// byte as published. XMP compares namespaces by these URIs, never by prefix.
namespace vorn::metadata::ns {

// Syntax
inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmpMeta = "adobe:ns:meta/";  // x:xmpmeta, x:xapmeta

// Schemas
inline constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";  // dc
// Written by early XMP writers; read as the Dublin Core URI.
inline constexpr std::string_view kLegacyDublinCore = "http://purl.org/dc/1.1/";
inline constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";          // xmp
inline constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";  // xmpRights
inline constexpr std::string_view kXmpMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";  // xmpMM
inline constexpr std::string_view kXmpBasicJobTicket = "http://ns.adobe.com/xap/1.0/bj/";   // xmpBJ
inline constexpr std::string_view kXmpPagedText = "http://ns.adobe.com/xap/1.0/t/pg/";  // xmpTPg
inline constexpr std::string_view kXmpDynamicMedia =
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/";  // xmpDM
inline constexpr std::string_view kXmpIdentifierQualifier =
    "http://ns.adobe.com/xmp/Identifier/qual/1.0/";                                   // xmpidq
inline constexpr std::string_view kXmpNote = "http://ns.adobe.com/xmp/note/";         // xmpNote
inline constexpr std::string_view kAdobePdf = "http://ns.adobe.com/pdf/1.3/";         // pdf
inline constexpr std::string_view kPdfX = "http://ns.adobe.com/pdfx/1.3/";            // pdfx
inline constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";  // photoshop
inline constexpr std::string_view kCameraRaw =
    "http://ns.adobe.com/camera-raw-settings/1.0/";                                // crs
inline constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";         // exif
inline constexpr std::string_view kExifAux = "http://ns.adobe.com/exif/1.0/aux/";  // aux
inline constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";         // tiff
inline constexpr std::string_view kIptcCore =
    "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";                           // Iptc4xmpCore
inline constexpr std::string_view kAdobeIx = "http://ns.adobe.com/iX/1.0/";  // iX

// Structure types of the XMP schemas (namespaces of their fields)
inline constexpr std::string_view kDimensions =
    "http://ns.adobe.com/xap/1.0/sType/Dimensions#";                                  // stDim
inline constexpr std::string_view kFont = "http://ns.adobe.com/xap/1.0/sType/Font#";  // stFnt
inline constexpr std::string_view kResourceEvent =
    "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";  // stEvt
inline constexpr std::string_view kResourceRef =
    "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";                                       // stRef
inline constexpr std::string_view kVersion = "http://ns.adobe.com/xap/1.0/sType/Version#";  // stVer
inline constexpr std::string_view kJob = "http://ns.adobe.com/xap/1.0/sType/Job#";          // stJob
inline constexpr std::string_view kManifestItem =
    "http://ns.adobe.com/xap/1.0/sType/ManifestItem#";                                // stMfs
inline constexpr std::string_view kColorant = "http://ns.adobe.com/xap/1.0/g/";       // xmpG
inline constexpr std::string_view kThumbnail = "http://ns.adobe.com/xap/1.0/g/img/";  // xmpGImg

// PDF/A and PDF/UA identification and the PDF/A extension schema mechanism
inline constexpr std::string_view kPdfaIdentification =
    "http://www.aiim.org/pdfa/ns/id/";  // pdfaid
inline constexpr std::string_view kPdfuaIdentification =
    "http://www.aiim.org/pdfua/ns/id/";  // pdfuaid
inline constexpr std::string_view kPdfaExtension =
    "http://www.aiim.org/pdfa/ns/extension/";  // pdfaExtension
inline constexpr std::string_view kPdfaSchema =
    "http://www.aiim.org/pdfa/ns/schema#";  // pdfaSchema
inline constexpr std::string_view kPdfaProperty =
    "http://www.aiim.org/pdfa/ns/property#";                                        // pdfaProperty
inline constexpr std::string_view kPdfaType = "http://www.aiim.org/pdfa/ns/type#";  // pdfaType
inline constexpr std::string_view kPdfaField = "http://www.aiim.org/pdfa/ns/field#";  // pdfaField

}  // namespace vorn::metadata::ns
