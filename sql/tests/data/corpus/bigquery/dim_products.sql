select
    * except (raw_attributes, _loaded_at, _file_name)
    replace (
        initcap(product_name) as product_name,
        round(list_price, 2) as list_price
    ),
    json_value(raw_attributes, '$.color') as color,
    json_value(raw_attributes, '$.size') as size,
    json_query_array(raw_attributes, '$.tags') as tags,
    safe_cast(json_value(raw_attributes, '$.weight_grams') as numeric) as weight_grams,
    struct(
        json_value(raw_attributes, '$.dimensions.length') as length,
        json_value(raw_attributes, '$.dimensions.width') as width,
        json_value(raw_attributes, '$.dimensions.height') as height
    ) as dimensions
from `acme-prod.catalog.products`
where not ifnull(is_archived, false)
qualify row_number() over (partition by product_id order by _loaded_at desc) = 1
