// Every text the library prints, each named, in the order a reader meets
// them: the Spanish messages the hosts of the original class read (byte for
// byte, including the line ends that open them), PCL's own wording for a
// missing field, and the texts of the viewer's window. printf formats where
// they take arguments; they go out through ornapcl::say, sayText and warn.
#ifndef ORNAPCL_TEXT_MESSAGES_ES_H
#define ORNAPCL_TEXT_MESSAGES_ES_H

namespace ornapcl::msg {

// ---- Opening a capture set (the path constructor and open)
inline constexpr char kFileMissing[] = "\n\nERROR el fichero no existe (%s)";  // the caller's path
inline constexpr char kFileNotPly[] = "\n\nERROR el fichero no es PLY (%s)";   // the path, upper-cased
inline constexpr char kFileWithoutPath[] = "\n\nERROR el fichero no tiene path (%s)";
inline constexpr char kLoadingFile[] = "\n\nCargando fichero: %s ...";
inline constexpr char kSearchWord[] = "\nPalabra a buscar en el resto de fichero:%s";
inline constexpr char kSearchPath[] = "\nsearch_path: %s";  // the base directory and "/*.*"
inline constexpr char kListedFile[] = "\n\t - %s";
inline constexpr char kListingFailed[] = "\nERROR hFind";
inline constexpr char kFilesFound[] = "\nFicheros encontrados: %d";
inline constexpr char kFileNumbered[] = "\nFichero %d: %s";  // from 1, in listing order
inline constexpr char kPlyFile[] = "\t-PLY-";
inline constexpr char kCompanionTag[] = "\t-%s- OK";
inline constexpr char kPtxFile[] = "\t-PTX-";
inline constexpr char kListingEnd[] = "\n--------------------------------";
inline constexpr char kLayerFile[] = "\n #%d: %s (%s)";  // number from 1, path, description

// ---- Reading a PLY layer (leerFicheroPLY_PCL and each layer of a capture set)
inline constexpr char kLineRead[] = "\nLinea leida: ";                // then the header line, up to a NUL
inline constexpr char kCommentFound[] = "\nComentario encontrado: ";  // then " " and each token
inline constexpr char kPointsRead[] = "\nNo puntos leidos: %d";
// A layer whose file could not be opened because the process had no file descriptor left.
inline constexpr char kNoDescriptorLeft[] = "\nERROR no quedan descriptores de fichero para abrir %s";
// PCL's conversion says this of each point field a binary file lacks; a warning.
inline constexpr char kFieldNotFound[] = "Failed to find match for field '%s'.\n";

// ---- Descriptions and the marker layer
inline constexpr char kDescriptionCharacter[] = "\n%s %d:[%c]";  // the text, the index, the character
inline constexpr char kReflectanceCounts[] = "\nncolores:%d  size descripcion: %d";
inline constexpr char kDescriptionExamined[] = "\n descripcion: %s";
inline constexpr char kDescriptionAgain[] = "\n%s";
inline constexpr char kMarkerWithoutLayers[] = "\nERROR procesar: el objeto no tiene capas";

// ---- Converting a PTX scan (ptx2ply, convertScan, and the scans of a capture set)
inline constexpr char kConversionStart[] = "\n\n==================================================";
inline constexpr char kOutputNotCreated[] = "\nERROR no se puede crear el fichero de salida (%s)";
inline constexpr char kOutputFile[] = "\n Fichero out: %s";
// An opening that converts only what needs it, of a scan whose output is newer: that output's path.
inline constexpr char kOutputKept[] = "\n Fichero out al dia, no se convierte: %s";
inline constexpr char kInputChanged[] = "\nERROR el fichero de entrada cambio durante la conversion (%s)";
inline constexpr char kOutputNotWritten[] = "\nERROR no se pudo escribir el fichero de salida (%s)";
inline constexpr char kConversionCancelled[] = "\nERROR conversion cancelada (%s)";  // the input

// ---- The viewer (visualizar)
inline constexpr char kViewerWithoutLayers[] = "\nERROR visualizar: el objeto no tiene capas que mostrar";
inline constexpr char kViewerTooFewLayers[] = "\nERROR visualizar: ncolores (%u) supera el numero de capas (%llu)";
inline constexpr char kViewerWithoutDisplay[] = "\nERROR visualizar: no se puede abrir la pantalla";
inline constexpr char kViewerDisplayLost[] = "\nERROR visualizar: se ha perdido la conexion con la pantalla";
// The window's module cannot be loaded: dlerror's text, which names the file.
inline constexpr char kViewerWithoutModule[] = "\nERROR visualizar: no se puede cargar el visor: %s";
// In the window: the point count, the layer shown (description, number from 1, of how many), the keys.
inline constexpr char kWindowPoints[] = "NPoints: %d";
inline constexpr char kWindowLayer[] = "%s (%d/%d)";
inline constexpr char kWindowNoDescription[] = "(sin descripcion)";  // a marker layer's
inline constexpr char kWindowKeys[] = "[z] - Next layer / [b] - Change the background colour";

}  // namespace ornapcl::msg

#endif
