// Prints the X resources one process holds on the display, summed over all its connections:
// "TYPE=COUNT" words by type name (a space in a name made "_") and "pixmap_bytes=N", for
// scripts/soak. The server names each client's process (the X-Resource extension's client
// ids), so connections that carry no _NET_WM_PID are counted too.
//
// usage: xres_count PID
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#define MAX_TYPES 64

struct count {
  xcb_atom_t type;
  unsigned long n;
};

static void add(struct count* counts, int* used, xcb_atom_t type, unsigned long n) {
  for (int i = 0; i < *used; ++i)
    if (counts[i].type == type) {
      counts[i].n += n;
      return;
    }
  if (*used == MAX_TYPES) return;
  counts[*used].type = type;
  counts[*used].n = n;
  ++*used;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xres_count PID\n");
    return 2;
  }
  const unsigned long pid = strtoul(argv[1], NULL, 10);
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "xres_count: cannot open the display\n");
    return 1;
  }
  xcb_res_client_id_spec_t all = {0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  xcb_res_query_client_ids_reply_t* ids = xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &all), NULL);
  if (!ids) {
    fprintf(stderr, "xres_count: the server has no X-Resource extension\n");
    return 1;
  }
  struct count counts[MAX_TYPES];
  int used = 0, clients = 0;
  unsigned long long pixmap_bytes = 0;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(ids); it.rem;
       xcb_res_client_id_value_next(&it)) {
    if (xcb_res_client_id_value_value_length(it.data) < 1 || *xcb_res_client_id_value_value(it.data) != pid) continue;
    const uint32_t client = it.data->spec.client;
    ++clients;
    xcb_res_query_client_resources_reply_t* res =
        xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, client), NULL);
    if (res) {
      for (xcb_res_type_iterator_t t = xcb_res_query_client_resources_types_iterator(res); t.rem; xcb_res_type_next(&t))
        add(counts, &used, t.data->resource_type, t.data->count);
      free(res);
    }
    xcb_res_query_client_pixmap_bytes_reply_t* bytes =
        xcb_res_query_client_pixmap_bytes_reply(c, xcb_res_query_client_pixmap_bytes(c, client), NULL);
    if (bytes) {
      pixmap_bytes += ((unsigned long long)bytes->bytes_overflow << 32) | bytes->bytes;
      free(bytes);
    }
  }
  free(ids);
  printf("connections=%d", clients);
  for (int i = 0; i < used; ++i) {
    xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, counts[i].type), NULL);
    if (name) {
      // One word per type: "OTHER CLIENT" (event selections on others' windows) as OTHER_CLIENT.
      char* text = xcb_get_atom_name_name(name);
      for (int k = 0; k < xcb_get_atom_name_name_length(name); ++k)
        if (text[k] == ' ') text[k] = '_';
      printf(" %.*s=%lu", xcb_get_atom_name_name_length(name), text, counts[i].n);
      free(name);
    }
  }
  printf(" pixmap_bytes=%llu\n", pixmap_bytes);
  xcb_disconnect(c);
  return 0;
}
