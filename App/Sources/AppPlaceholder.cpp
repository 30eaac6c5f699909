// The application's services land here as they are built; this unit keeps the library non-empty.
namespace Pellorin {
void appLibraryAnchor() {}
}
