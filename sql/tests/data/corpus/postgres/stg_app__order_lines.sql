select
    o.id as order_id,
    line.ordinality as line_number,
    (line.value ->> 'sku') as sku,
    (line.value ->> 'quantity')::int as quantity,
    (line.value -> 'price' ->> 'amount')::numeric(12, 2) as unit_price,
    coalesce(line.value -> 'discounts', '[]'::jsonb) as discounts,
    tag.value as first_tag
from __source('app', 'orders') as o
cross join lateral jsonb_array_elements(o.payload -> 'lines') with ordinality as line(value, ordinality)
left join lateral (
    select t.value
    from jsonb_array_elements_text(line.value -> 'tags') as t(value)
    order by t.value
    limit 1
) as tag on true
where o.payload ? 'lines'
